#pragma once

#include <mpfr.h>

/** An MPFR number at a given precision, cleared at the end of its scope. */
class MpfrNumber final
{
public:
    explicit MpfrNumber (mpfr_prec_t bits) { mpfr_init2 (value, bits); }

    MpfrNumber (MpfrNumber&& other) noexcept
    {
        mpfr_init2 (value, mpfr_get_prec (other.value));
        mpfr_swap (value, other.value);
    }

    ~MpfrNumber() { mpfr_clear (value); }

    MpfrNumber (const MpfrNumber&) = delete;
    MpfrNumber& operator= (const MpfrNumber&) = delete;
    MpfrNumber& operator= (MpfrNumber&&) = delete;

    mpfr_ptr get() noexcept { return value; }
    mpfr_srcptr get() const noexcept { return value; }

private:
    mpfr_t value;
};
