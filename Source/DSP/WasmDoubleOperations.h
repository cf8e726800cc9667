// The double-precision operations of WebAssembly's 128-bit SIMD that Highway 1.0.3 (Debian's
// libhwy-dev) leaves out of its WASM target (HWY_HAVE_FLOAT64 is 0 there), for the vector
// shaper's lanes of doubles: each the one f64x2 instruction that the standard defines, rounded
// as IEEE-754 requires, so the vector path gives the same bits as on every other target.
// Highway keeps doubles there in its generic 128-bit vectors, so its own bitwise operations,
// masks, loads, stores and conversions of bits already serve them.
//
// Included after <hwy/highway.h> by a file that Highway compiles once per instruction set, so
// it is included once per instruction set too; it adds nothing for targets other than WASM.

#if defined(TORVA_WASM_DOUBLE_OPERATIONS_TOGGLE) == defined(HWY_TARGET_TOGGLE)
#ifdef TORVA_WASM_DOUBLE_OPERATIONS_TOGGLE
#undef TORVA_WASM_DOUBLE_OPERATIONS_TOGGLE
#else
#define TORVA_WASM_DOUBLE_OPERATIONS_TOGGLE
#endif

#include <hwy/highway.h>

#if HWY_TARGET == HWY_WASM && !HWY_HAVE_FLOAT64

HWY_BEFORE_NAMESPACE();
namespace hwy
{
namespace HWY_NAMESPACE
{
template <size_t N>
HWY_API Vec128<double, N> Set (Simd<double, N, 0> /* tag */, double value)
{
    return Vec128<double, N>{ wasm_f64x2_splat (value) };
}

template <size_t N>
HWY_API Vec128<double, N> operator+ (Vec128<double, N> a, Vec128<double, N> b)
{
    return Vec128<double, N>{ wasm_f64x2_add (a.raw, b.raw) };
}

template <size_t N>
HWY_API Vec128<double, N> operator- (Vec128<double, N> a, Vec128<double, N> b)
{
    return Vec128<double, N>{ wasm_f64x2_sub (a.raw, b.raw) };
}

template <size_t N>
HWY_API Vec128<double, N> operator* (Vec128<double, N> a, Vec128<double, N> b)
{
    return Vec128<double, N>{ wasm_f64x2_mul (a.raw, b.raw) };
}

template <size_t N>
HWY_API Vec128<double, N> operator/ (Vec128<double, N> a, Vec128<double, N> b)
{
    return Vec128<double, N>{ wasm_f64x2_div (a.raw, b.raw) };
}

template <size_t N>
HWY_API Vec128<double, N> Neg (Vec128<double, N> v)
{
    return Vec128<double, N>{ wasm_f64x2_neg (v.raw) };
}

template <size_t N>
HWY_API Vec128<double, N> Abs (Vec128<double, N> v)
{
    return Vec128<double, N>{ wasm_f64x2_abs (v.raw) };
}

// WebAssembly's SIMD has no fused multiply-add: a product rounded, then the sum, as Highway
// does for floats there (HWY_NATIVE_FMA is 0).
template <size_t N>
HWY_API Vec128<double, N> MulAdd (Vec128<double, N> mul, Vec128<double, N> x, Vec128<double, N> add)
{
    return mul * x + add;
}

template <size_t N>
HWY_API Vec128<double, N> NegMulAdd (Vec128<double, N> mul, Vec128<double, N> x, Vec128<double, N> add)
{
    return add - mul * x;
}

template <size_t N>
HWY_API Vec128<double, N> MulSub (Vec128<double, N> mul, Vec128<double, N> x, Vec128<double, N> sub)
{
    return mul * x - sub;
}

// min and max propagate NaN in WebAssembly; the shaper only takes them of numbers.
template <size_t N>
HWY_API Vec128<double, N> Min (Vec128<double, N> a, Vec128<double, N> b)
{
    return Vec128<double, N>{ wasm_f64x2_min (a.raw, b.raw) };
}

template <size_t N>
HWY_API Vec128<double, N> Max (Vec128<double, N> a, Vec128<double, N> b)
{
    return Vec128<double, N>{ wasm_f64x2_max (a.raw, b.raw) };
}

template <size_t N>
HWY_API Mask128<double, N> operator== (Vec128<double, N> a, Vec128<double, N> b)
{
    return Mask128<double, N>{ wasm_f64x2_eq (a.raw, b.raw) };
}

template <size_t N>
HWY_API Mask128<double, N> operator> (Vec128<double, N> a, Vec128<double, N> b)
{
    return Mask128<double, N>{ wasm_f64x2_gt (a.raw, b.raw) };
}

template <size_t N>
HWY_API Mask128<double, N> operator>= (Vec128<double, N> a, Vec128<double, N> b)
{
    return Mask128<double, N>{ wasm_f64x2_ge (a.raw, b.raw) };
}

template <size_t N>
HWY_API Mask128<double, N> operator<= (Vec128<double, N> a, Vec128<double, N> b)
{
    return Mask128<double, N>{ wasm_f64x2_le (a.raw, b.raw) };
}

/** The low two floats, each widened exactly. */
HWY_API Vec128<double> PromoteTo (Full128<double> /* tag */, Vec64<float> v)
{
    return Vec128<double>{ wasm_f64x2_promote_low_f32x4 (v.raw) };
}

/** Each double rounded to the nearest float, into the low two lanes. */
HWY_API Vec64<float> DemoteTo (Full64<float> /* tag */, Vec128<double> v)
{
    return Vec64<float>{ wasm_f32x4_demote_f64x2_zero (v.raw) };
}
} // namespace HWY_NAMESPACE
} // namespace hwy
HWY_AFTER_NAMESPACE();

#endif
#endif
