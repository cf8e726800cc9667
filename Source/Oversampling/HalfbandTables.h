#pragma once

// Written by torva-halfband-design (tools/halfband-design), which says how each
// filter was designed and why. Do not edit by hand.

#include <array>

// clang-format off
namespace torva::halfbandTables
{
/** Linear phase: the taps a_j of each stage's half-band FIR, j = 0 nearest the centre
    tap (which is 1/2): h[centre +- (2j + 1)] = a_j, every other tap zero. Stage s runs
    at 2^s times the host rate, passes up to 0.4535 of the host rate and rejects at
    least 120 dB beyond 2^(s-1) - 0.4535 of it.
*/
inline constexpr std::array<float, 41> linearPhaseStage1 = {
    0x1.45ae2ep-2, -0x1.af61bp-4, 0x1.fedbdp-5, -0x1.65b94ep-5,
    0x1.0ef204p-5, -0x1.acde5p-6, 0x1.5ca7b4p-6, -0x1.205676p-6,
    0x1.e2320cp-7, -0x1.95ff4cp-7, 0x1.5737ep-7, -0x1.22b08ep-7,
    0x1.ec80dep-8, -0x1.a0bf46p-8, 0x1.5fdcf4p-8, -0x1.282588p-8,
    0x1.f087a8p-9, -0x1.9e4af4p-9, 0x1.57d03p-9, -0x1.1b9944p-9,
    0x1.d0bad6p-10, -0x1.79facap-10, 0x1.30f66cp-10, -0x1.e7d1ccp-11,
    0x1.82791p-11, -0x1.2f0a36p-11, 0x1.d5ef0cp-12, -0x1.67efa8p-12,
    0x1.100324p-12, -0x1.951a8p-13, 0x1.28c1eap-13, -0x1.aae45ap-14,
    0x1.2cc3f4p-14, -0x1.9de7f4p-15, 0x1.15163ap-15, -0x1.6718a4p-16,
    0x1.bf44ccp-17, -0x1.08ebb4p-17, 0x1.258f3p-18, -0x1.2769eap-19,
    0x1.22b36p-20
};

inline constexpr std::array<float, 7> linearPhaseStage2 = {
    0x1.3d79cp-2, -0x1.563234p-4, 0x1.096324p-5, -0x1.7ddc9cp-7,
    0x1.bb8cap-9, -0x1.6ac724p-11, 0x1.39f726p-14
};

inline constexpr std::array<float, 4> linearPhaseStage3 = {
    0x1.33a004p-2, -0x1.fe387p-5, 0x1.b6e548p-7, -0x1.902ac2p-10
};

inline constexpr std::array<float, 3> linearPhaseStage4 = {
    0x1.2c7986p-2, -0x1.95bde8p-5, 0x1.8f8ee8p-8
};

inline constexpr std::array<float, 3> linearPhaseStage5 = {
    0x1.2c1e6ep-2, -0x1.916de4p-5, 0x1.83d39ap-8
};

/** Low latency: one first-order all-pass section (a + z^-1) / (1 + a z^-1) of a
    half-band's chain, run as y[n] = sum_k numerator[k] x[n - k] + recursion y[n - 4]
    (its recursion looked ahead by four samples). a is kept for reference.
*/
struct AllPassSection
{
    float a;
    std::array<float, 5> numerator;
    float recursion;
};

/** A stage: H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2. Chain 0 has as many sections as
    chain 1, or one more.
*/
struct AllPassStage
{
    const AllPassSection* chain0;
    int chain0Sections;
    const AllPassSection* chain1;
    int chain1Sections;
};

inline constexpr AllPassSection stage1Of5Chain0[] = {
    { 0x1.61aa04p-4,
      { 0x1.61aa04p-4, 0x1.fc2ed4p-1, -0x1.5f0708p-4, 0x1.e4f1d2p-8,
-0x1.517dep-11 },
      0x1.d23eb4p-15 },
    { 0x1.106d1ep-1,
      { 0x1.106d1ep-1, 0x1.6f0bf8p-1, -0x1.86992cp-2, 0x1.9fa93cp-3,
-0x1.34822p-3 },
      0x1.484dc2p-4 },
    { 0x1.d43a44p-1,
      { 0x1.d43a44p-1, 0x1.4f35d4p-3, -0x1.328d5ap-3, 0x1.185816p-3,
-0x1.8796eep-1 },
      0x1.661c86p-1 },
};
inline constexpr AllPassSection stage1Of5Chain1[] = {
    { 0x1.2e4e6ap-2,
      { 0x1.2e4e6ap-2, 0x1.d3605cp-1, -0x1.13f56cp-2, 0x1.45e00cp-4,
-0x1.a58feep-6 },
      0x1.f1d0eap-8 },
    { 0x1.7a8f2ap-1,
      { 0x1.7a8f2ap-1, 0x1.d034e8p-2, -0x1.5738dcp-2, 0x1.fb89e6p-3,
-0x1.9de578p-2 },
      0x1.320626p-2 },
};
inline constexpr AllPassSection stage1Of6Chain0[] = {
    { 0x1.01490ep-4,
      { 0x1.01490ep-4, 0x1.fdfad8p-1, -0x1.00452ep-4, 0x1.018e94p-8,
-0x1.03e02p-12 },
      0x1.052e2ap-16 },
    { 0x1.b28814p-2,
      { 0x1.b28814p-2, 0x1.a3cdcap-1, -0x1.644904p-2, 0x1.2e6096p-3,
-0x1.38fc42p-4 },
      0x1.09a102p-5 },
    { 0x1.904e2cp-1,
      { 0x1.904e2cp-1, 0x1.8e0b9ep-2, -0x1.3735dap-2, 0x1.e6a32cp-3,
-0x1.e9667ep-2 },
      0x1.7ea2ccp-2 },
};
inline constexpr AllPassSection stage1Of6Chain1[] = {
    { 0x1.ca4e42p-3,
      { 0x1.ca4e42p-3, 0x1.e65c2p-1, -0x1.b35abep-3, 0x1.85b2b8p-5,
-0x1.6f3836p-7 },
      0x1.48b56ap-9 },
    { 0x1.3ba6c6p-1,
      { 0x1.3ba6c6p-1, 0x1.3d6614p-1, -0x1.875b6p-2, 0x1.e28c64p-3,
-0x1.dfe458p-3 },
      0x1.27db4cp-3 },
    { 0x1.dadd3ap-1,
      { 0x1.dadd3ap-1, 0x1.1e500cp-3, -0x1.098bd2p-3, 0x1.ec925cp-4,
-0x1.987a46p-1 },
      0x1.7ad9b2p-1 },
};
inline constexpr AllPassSection stage2Of3Chain0[] = {
    { 0x1.0fdde2p-4,
      { 0x1.0fdde2p-4, 0x1.fdbe9p-1, -0x1.0eab46p-4, 0x1.1f71e8p-8,
-0x1.329c82p-12 },
      0x1.459d6ep-16 },
    { 0x1.59a97p-1,
      { 0x1.59a97p-1, 0x1.16a2fp-1, -0x1.783ap-2, 0x1.fbff2ep-3,
-0x1.3b18ep-2 },
      0x1.a97512p-3 },
};
inline constexpr AllPassSection stage2Of3Chain1[] = {
    { 0x1.18c95p-2,
      { 0x1.18c95p-2, 0x1.d980ep-1, -0x1.03aca8p-2, 0x1.1cd10cp-4,
-0x1.51ca84p-6 },
      0x1.727f22p-8 },
};
inline constexpr AllPassSection stage1Of9Chain0[] = {
    { 0x1.ec5b1cp-6,
      { 0x1.ec5b1cp-6, 0x1.ff89a2p-1, -0x1.ebe948p-6, 0x1.d909b4p-11,
-0x1.c74cc2p-16 },
      0x1.b5d4c8p-21 },
    { 0x1.defaaep-3,
      { 0x1.defaaep-3, 0x1.e3fe98p-1, -0x1.c4c7a8p-3, 0x1.a79414p-5,
-0x1.a3307p-7 },
      0x1.882776p-9 },
    { 0x1.041d9ap-1,
      { 0x1.041d9ap-1, 0x1.7bd9eep-1, -0x1.81f542p-2, 0x1.8829b8p-3,
-0x1.0c8be4p-3 },
      0x1.10dd22p-4 },
    { 0x1.7f9918p-1,
      { 0x1.7f9918p-1, 0x1.c1348ep-2, -0x1.508d22p-2, 0x1.f84c6ap-3,
-0x1.aea50ep-2 },
      0x1.42a53cp-2 },
    { 0x1.e66f68p-1,
      { 0x1.e66f68p-1, 0x1.8ed342p-4, -0x1.7ae95p-4, 0x1.67fdeap-4,
-0x1.b7123ep-1 },
      0x1.a125dap-1 },
};
inline constexpr AllPassSection stage1Of9Chain1[] = {
    { 0x1.d14d9p-4,
      { 0x1.d14d9p-4, 0x1.f9648ap-1, -0x1.cb4c6p-4, 0x1.a1687p-7,
-0x1.804c2ap-10 },
      0x1.5d3f64p-13 },
    { 0x1.7bcf9ep-2,
      { 0x1.7bcf9ep-2, 0x1.b98ff4p-1, -0x1.478f1cp-2, 0x1.e5fa86p-4,
-0x1.a2040cp-5 },
      0x1.36178p-6 },
    { 0x1.453c58p-1,
      { 0x1.453c58p-1, 0x1.3166dep-1, -0x1.83ff94p-2, 0x1.eceeecp-3,
-0x1.06791cp-2 },
      0x1.4d75ap-3 },
    { 0x1.b44aa8p-1,
      { 0x1.b44aa8p-1, 0x1.18719ep-2, -0x1.ddf34ap-3, 0x1.9746dep-3,
-0x1.3ccdd6p-1 },
      0x1.0df57ap-1 },
};
inline constexpr AllPassSection stage2Of4Chain0[] = {
    { 0x1.47ea44p-5,
      { 0x1.47ea44p-5, 0x1.ff2dfcp-1, -0x1.4763c2p-5, 0x1.a35c06p-10,
-0x1.0d037ep-14 },
      0x1.5895a4p-19 },
    { 0x1.86655cp-2,
      { 0x1.86655cp-2, 0x1.b594ep-1, -0x1.4da708p-2, 0x1.fcd09p-4,
-0x1.c5f2a4p-5 },
      0x1.5a21b2p-6 },
};
inline constexpr AllPassSection stage2Of4Chain1[] = {
    { 0x1.4d5448p-3,
      { 0x1.4d5448p-3, 0x1.f26fdep-1, -0x1.447fcep-3, 0x1.a68514p-6,
-0x1.1a8f4ap-8 },
      0x1.6fe96ap-11 },
    { 0x1.79b308p-1,
      { 0x1.79b308p-1, 0x1.d2bf36p-2, -0x1.5851p-2, 0x1.fc0014p-3,
-0x1.9b151p-2 },
      0x1.2f40cp-2 },
};
inline constexpr AllPassSection stage3Of2Chain0[] = {
    { 0x1.c7837cp-4,
      { 0x1.c7837cp-4, 0x1.f9aaf6p-1, -0x1.c1e14ap-4, 0x1.903f3ep-7,
-0x1.688c84p-10 },
      0x1.40c576p-13 },
};
inline constexpr AllPassSection stage3Of2Chain1[] = {
    { 0x1.13b078p-1,
      { 0x1.13b078p-1, 0x1.6b8db2p-1, -0x1.8783d2p-2, 0x1.a5a07ep-3,
-0x1.3fba3cp-3 },
      0x1.585174p-4 },
};
inline constexpr AllPassSection stage1Of8Chain0[] = {
    { 0x1.320a32p-5,
      { 0x1.320a32p-5, 0x1.ff4912p-1, -0x1.319cdap-5, 0x1.6d59a8p-10,
-0x1.b55ffcp-15 },
      0x1.056f14p-19 },
    { 0x1.200e84p-2,
      { 0x1.200e84p-2, 0x1.d77beap-1, -0x1.094312p-2, 0x1.2a7a7ep-4,
-0x1.6cb72p-6 },
      0x1.9a62b2p-8 },
    { 0x1.2b3778p-1,
      { 0x1.2b3778p-1, 0x1.5122bp-1, -0x1.8a0c92p-2, 0x1.cc920ep-3,
-0x1.98c4bep-3 },
      0x1.ddc65cp-4 },
    { 0x1.ab4a26p-1,
      { 0x1.ab4a26p-1, 0x1.36cf9p-2, -0x1.03631ep-2, 0x1.b0f174p-3,
-0x1.299898p-1 },
      0x1.f0b7b6p-2 },
};
inline constexpr AllPassSection stage1Of8Chain1[] = {
    { 0x1.1d5d9cp-3,
      { 0x1.1d5d9cp-3, 0x1.f60f34p-1, -0x1.17d34p-3, 0x1.37ec82p-6,
-0x1.6296c6p-9 },
      0x1.8b4384p-12 },
    { 0x1.beadd2p-2,
      { 0x1.beadd2p-2, 0x1.9e93bcp-1, -0x1.69af7p-2, 0x1.3b8a9cp-3,
-0x1.53f988p-4 },
      0x1.2899c8p-5 },
    { 0x1.6f1d2p-1,
      { 0x1.6f1d2p-1, 0x1.f18b7ap-2, -0x1.64bfc8p-2, 0x1.ff9786p-3,
-0x1.797a78p-2 },
      0x1.0ea8c2p-2 },
    { 0x1.e37a42p-1,
      { 0x1.e37a42p-1, 0x1.bba5c2p-4, -0x1.a2eecep-4, 0x1.8b985p-4,
-0x1.af1c68p-1 },
      0x1.97183ep-1 },
};
inline constexpr AllPassSection stage2Of6Chain0[] = {
    { 0x1.399fbp-6,
      { 0x1.399fbp-6, 0x1.ffcffap-1, -0x1.398244p-6, 0x1.8013d6p-12,
-0x1.d6b3fcp-18 },
      0x1.2053d6p-23 },
    { 0x1.6832ecp-3,
      { 0x1.6832ecp-3, 0x1.f02986p-1, -0x1.5d0e8ap-3, 0x1.eb21e2p-6,
-0x1.648c22p-8 },
      0x1.f5abfcp-11 },
    { 0x1.0c4fe4p-1,
      { 0x1.0c4fe4p-1, 0x1.73645p-1, -0x1.8540ecp-2, 0x1.97f97p-3,
-0x1.26bdbap-3 },
      0x1.34ea9ap-4 },
};
inline constexpr AllPassSection stage2Of6Chain1[] = {
    { 0x1.3bb7c2p-4,
      { 0x1.3bb7c2p-4, 0x1.fcf544p-1, -0x1.39d79p-4, 0x1.830d86p-8,
-0x1.e031d2p-12 },
      0x1.281afep-15 },
    { 0x1.48922cp-2,
      { 0x1.48922cp-2, 0x1.cb4924p-1, -0x1.26bdfap-2, 0x1.7a4bb4p-4,
-0x1.0ea19p-5 },
      0x1.5b5986p-7 },
    { 0x1.9f10ep-1,
      { 0x1.9f10ep-1, 0x1.5f0848p-2, -0x1.1c92c8p-2, 0x1.cd64b6p-3,
-0x1.10c77cp-1 },
      0x1.ba455cp-2 },
};
inline constexpr AllPassSection stage4Of2Chain0[] = {
    { 0x1.b60744p-4,
      { 0x1.b60744p-4, 0x1.fa2506p-1, -0x1.b104dcp-4, 0x1.72754cp-7,
-0x1.409a3ap-10 },
      0x1.12487cp-13 },
};
inline constexpr AllPassSection stage4Of2Chain1[] = {
    { 0x1.0f9934p-1,
      { 0x1.0f9934p-1, 0x1.6fed24p-1, -0x1.865838p-2, 0x1.9e20fep-3,
-0x1.31b45ep-3 },
      0x1.4454e4p-4 },
};
inline constexpr AllPassSection stage1Of10Chain0[] = {
    { 0x1.9473ep-6,
      { 0x1.9473ep-6, 0x1.ffb02p-1, -0x1.9434c8p-6, 0x1.3f4d2p-11,
-0x1.f8c4fcp-17 },
      0x1.8ebdacp-22 },
    { 0x1.9357bep-3,
      { 0x1.9357bep-3, 0x1.ec2416p-1, -0x1.83b2bep-3, 0x1.316bap-5,
-0x1.f4a016p-8 },
      0x1.8a61ccp-10 },
    { 0x1.c62d1p-2,
      { 0x1.c62d1p-2, 0x1.9b4784p-1, -0x1.6cd49ep-2, 0x1.43a0a4p-3,
-0x1.6561ccp-4 },
      0x1.3d052cp-5 },
    { 0x1.596f78p-1,
      { 0x1.596f78p-1, 0x1.16f13p-1, -0x1.78647ep-2, 0x1.fbe352p-3,
-0x1.3a7a72p-2 },
      0x1.a857f2p-3 },
    { 0x1.bb8446p-1,
      { 0x1.bb8446p-1, 0x1.ff39e2p-3, -0x1.bad8a8p-3, 0x1.7f9cdep-3,
-0x1.4cce1cp-1 },
      0x1.204a5p-1 },
};
inline constexpr AllPassSection stage1Of10Chain1[] = {
    { 0x1.820c14p-4,
      { 0x1.820c14p-4, 0x1.fb73bp-1, -0x1.7e9e3p-4, 0x1.207e48p-7,
-0x1.b6f236p-11 },
      0x1.4af6f6p-14 },
    { 0x1.458c72p-2,
      { 0x1.458c72p-2, 0x1.cc4044p-1, -0x1.24a50ap-2, 0x1.742614p-4,
-0x1.073b3ap-5 },
      0x1.4ebe9ap-7 },
    { 0x1.20d168p-1,
      { 0x1.20d168p-1, 0x1.5d1416p-1, -0x1.89d424p-2, 0x1.bc50cep-3,
-0x1.6f9d5ap-3 },
      0x1.9ebdbap-4 },
    { 0x1.8c922ap-1,
      { 0x1.8c922ap-1, 0x1.99ab7ap-2, -0x1.3d4f94p-2, 0x1.eb8c44p-3,
-0x1.dbd4cp-2 },
      0x1.708e62p-2 },
    { 0x1.e8d5b8p-1,
      { 0x1.e8d5b8p-1, 0x1.6a42p-4, -0x1.59de1ep-4, 0x1.4a3814p-4,
-0x1.bd99f4p-1 },
      0x1.a970bep-1 },
};
inline constexpr AllPassSection stage3Of4Chain0[] = {
    { 0x1.0e8fc2p-5,
      { 0x1.0e8fc2p-5, 0x1.ff7106p-1, -0x1.0e4434p-5, 0x1.1da3b4p-10,
-0x1.2e3774p-15 },
      0x1.3f6832p-20 },
    { 0x1.607bdcp-2,
      { 0x1.607bdcp-2, 0x1.c35564p-1, -0x1.36b7e4p-2, 0x1.abd33p-4,
-0x1.4e1fbep-5 },
      0x1.cc0d4ep-7 },
};
inline constexpr AllPassSection stage3Of4Chain1[] = {
    { 0x1.1d0108p-3,
      { 0x1.1d0108p-3, 0x1.f615a6p-1, -0x1.177c1p-3, 0x1.37263ep-6,
-0x1.613e1ap-9 },
      0x1.89439p-12 },
    { 0x1.6c8a46p-1,
      { 0x1.6c8a46p-1, 0x1.f8e67ep-2, -0x1.677c38p-2, 0x1.ffe6ccp-3,
-0x1.719854p-2 },
      0x1.07261cp-2 },
};
inline constexpr AllPassSection stage5Of1Chain0[] = {
    { 0x1.5602dcp-2,
      { 0x1.5602dcp-2, 0x1.c6e28cp-1, -0x1.2fdbdep-2, 0x1.95f31ep-4,
-0x1.3137f4p-5 },
      0x1.97c428p-7 },
};

inline constexpr AllPassStage lowLatency2x[] = {
    { stage1Of5Chain0, 3, stage1Of5Chain1, 2 }, // stage 1
};

inline constexpr AllPassStage lowLatency4x[] = {
    { stage1Of6Chain0, 3, stage1Of6Chain1, 3 }, // stage 1
    { stage2Of3Chain0, 2, stage2Of3Chain1, 1 }, // stage 2
};

inline constexpr AllPassStage lowLatency8x[] = {
    { stage1Of9Chain0, 5, stage1Of9Chain1, 4 }, // stage 1
    { stage2Of4Chain0, 2, stage2Of4Chain1, 2 }, // stage 2
    { stage3Of2Chain0, 1, stage3Of2Chain1, 1 }, // stage 3
};

inline constexpr AllPassStage lowLatency16x[] = {
    { stage1Of8Chain0, 4, stage1Of8Chain1, 4 }, // stage 1
    { stage2Of6Chain0, 3, stage2Of6Chain1, 3 }, // stage 2
    { stage3Of2Chain0, 1, stage3Of2Chain1, 1 }, // stage 3
    { stage4Of2Chain0, 1, stage4Of2Chain1, 1 }, // stage 4
};

inline constexpr AllPassStage lowLatency32x[] = {
    { stage1Of10Chain0, 5, stage1Of10Chain1, 5 }, // stage 1
    { stage2Of4Chain0, 2, stage2Of4Chain1, 2 }, // stage 2
    { stage3Of4Chain0, 2, stage3Of4Chain1, 2 }, // stage 3
    { stage4Of2Chain0, 1, stage4Of2Chain1, 1 }, // stage 4
    { stage5Of1Chain0, 1, nullptr, 0 }, // stage 5
};

/** Low latency, 2x to 32x: the latency (the round trip's group delay at 1 kHz, the
    same whole number at 44.1 and 48 kHz) and the tail (the host samples after which
    an impulse's response stays below -120 dB of its peak), both in host samples.
*/
inline constexpr std::array<int, 5> lowLatencyLatencies = { 2, 4, 6, 6, 7 };
inline constexpr std::array<int, 5> lowLatencyTails = { 178, 215, 314, 273, 313 };
} // namespace torva::halfbandTables
// clang-format on
