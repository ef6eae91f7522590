#include "sampling/sampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <gtest/gtest.h>

#include "console/fixed_field.h"
#include "transcript.h"

namespace zcurve {
namespace {

// The tables checked with it give 12 decimals, so an expected value can itself be off by 5e-13;
// the other half of the tolerance is left for the arithmetic.
constexpr double kTolerance = 1e-12;

// Copies the representation, so that comparing the results tells +0.0 from -0.0, which compare
// equal as doubles.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A float has 29 fraction bits fewer than a double, so the low 29 bits of both patterns are zero.
// Written as a double literal, 0.05 would end in 9999999A instead, and every later Z would shift.
TEST(Sampling, ConstantsAreTheWidenedSinglePrecisionLiterals) {
    EXPECT_EQ(bitsOf(ZSTART), 0xBF1A36E2E0000000ULL);
    EXPECT_EQ(bitsOf(ZSTEP), 0x3FA99999A0000000ULL);
}

class SampledCurve : public ::testing::Test {
protected:
    void SetUp() override { sampleCurve(state); }
    ProgramState state;
};

// The rows include the samples that become the four extremes (1, 4, 11 and 19) and the last one,
// 50.
TEST_F(SampledCurve, WorkedExampleSamples) {
    struct Row {
        int i;
        double re, im;
    };
    // Row 21 can be followed by hand: Z = -0.0001 - 20·0.05, about -1, so log Z is about iπ and
    // its logarithm ln π + iπ/2. Adding the product (log Z)·Z, about -iπ, gives ln π - iπ/2. The
    // next logarithm and exponential cancel, and the last exponential gives about -iπ, hence the
    // imaginary part near -3.1413.
    const Row rows[] = {
        {1, -9.217839017057, 3.147383524941},  {2, -2.863069439974, 4.150028142685},
        {4, -0.348742782612, 4.865574359357},  {11, 4.443054217073, 0.978549343286},
        {19, 1.176295734443, -3.249339562256}, {21, -0.001087008632, -3.141278261038},
        {37, -0.475546321502, 1.002238680554}, {50, 0.360914600212, -0.043922380746},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(state.RE(row.i), row.re, kTolerance) << "I = " << row.i;
        EXPECT_NEAR(state.IM(row.i), row.im, kTolerance) << "I = " << row.i;
    }
}

TEST_F(SampledCurve, AgreesWithTheClosedFormAtEverySample) {
    const testing::ModelSamples model = testing::modelSamples();
    // Covers the samples between the rows above too. The state counts from 1 and the model's
    // arrays from 0, hence i - 1.
    for (int i = 1; i <= 50; ++i) {
        EXPECT_NEAR(state.RE(i), model.re[static_cast<std::size_t>(i - 1)], kTolerance) << i;
        EXPECT_NEAR(state.IM(i), model.im[static_cast<std::size_t>(i - 1)], kTolerance) << i;
    }
}

// What the reports show beyond the samples: the extremes record, each the
// sample itself to the bit, and the tables' 50 places past the samples,
// printed as zeros in the first two reports.
TEST_F(SampledCurve, ExtremesAndTheTablesPastTheSamples) {
    EXPECT_EQ(state.REMIN, state.RE(1));
    EXPECT_EQ(state.REMAX, state.RE(11));
    EXPECT_EQ(state.IMMIN, state.IM(19));
    EXPECT_EQ(state.IMMAX, state.IM(4));
    EXPECT_NEAR(state.REMIN, -9.217839017057, kTolerance);
    EXPECT_NEAR(state.REMAX, 4.443054217073, kTolerance);
    EXPECT_NEAR(state.IMMIN, -3.249339562256, kTolerance);
    EXPECT_NEAR(state.IMMAX, 4.865574359357, kTolerance);
    for (int i = 51; i <= 100; ++i) {
        EXPECT_EQ(bitsOf(state.RE(i)), 0U);
        EXPECT_EQ(bitsOf(state.IM(i)), 0U);
    }
}

// Every architecture prints the same 104 fields (the 50 real parts, the 50
// imaginary parts and the four extremes, which are samples to the bit),
// though its long double differs (the x87's 64-bit significand on amd64,
// binary128 on arm64, the double itself on armhf) and so may the samples'
// last places: each field is the same for every value within kTolerance of
// the sample. The nearest value where a field changes lies 1.6e-12 from its
// sample, -.4755463215 against RE(37) = -0.4755463215016 (with 200-bit
// arithmetic), and the samples of each of those formats lie within 1e-14
// of the exact values (the W1 and W2 that each sample stores as doubles
// cost the most).
TEST_F(SampledCurve, EveryFieldHoldsForAnyValueWithinTheTolerance) {
    for (int i = 1; i <= 50; ++i) {
        for (const double sample : {state.RE(i), state.IM(i)}) {
            const FixedField field = formatFixed(sample);
            EXPECT_EQ(formatFixed(sample - kTolerance), field) << i << ": " << sample;
            EXPECT_EQ(formatFixed(sample + kTolerance), field) << i << ": " << sample;
        }
    }
}

TEST_F(SampledCurve, RunsAgainFromItsOwnStart) {
    ProgramState again = state;
    // No sample reaches these values: the real parts go down to about -9.2 and the imaginary parts
    // up to about 4.9. If sampleCurve did not reset the extremes first, both would survive the
    // run.
    again.REMIN = -100.0;
    again.IMMAX = 100.0;
    sampleCurve(again);
    EXPECT_EQ(again.REMIN, state.REMIN);
    EXPECT_EQ(again.IMMAX, state.IMMAX);
}

// Repeats the steps of sampleCurve one at a time, so that a wrong value points to the operation
// that made it. Unlike sampleCurve, it keeps w1 in extended precision instead of storing it as
// double first.
TEST(ComplexOperations, ChainOfTheFirstAndLastSample) {
    struct Chain {
        double z;
        // Each pair is real part, then imaginary part.
        double lz[2], llz[2], pz[2], sz[2], w1[2];
    };
    // For the first sample, log Z is ln 0.0001 = -9.2103 with argument π. Times Z = -0.0001 that
    // gives 0.000921 - 0.000314i, which barely moves the second logarithm. In the last sample the
    // product dominates: 1.1838 - 2.1956 = -1.0118. Its Z is -0.0001 less 49 steps, since sample 1
    // uses the start itself.
    const Chain chains[] = {
        {ZSTART,
         {-9.210340397238, 3.141592653590},
         {2.275356866168, 2.812873757351},
         {0.000921034016, -0.000314159257},
         {2.276277900185, 2.812559598094},
         {1.285998103141, 0.890394549824}},
        {-2.4501000365053160,
         {0.896128854950, 3.141592653590},
         {1.183842259293, 1.292929041596},
         {-2.195605340226, -7.697216275245},
         {-1.011763080933, -6.404287233650},
         {1.869293640254, -1.727483491736}},
    };
    for (const Chain& c : chains) {
        // The zero imaginary part makes complexLog take |x| as the modulus, without a square root.
        const ExtendedComplex z{c.z, 0.0L};
        const ExtendedComplex lz = complexLog(z);
        const ExtendedComplex llz = complexLog(lz);
        const ExtendedComplex pz = complexMul(lz, z);
        const ExtendedComplex sz = complexAdd(llz, pz);
        const ExtendedComplex w1 = complexLog(sz);
        EXPECT_NEAR(static_cast<double>(lz.re), c.lz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(lz.im), c.lz[1], kTolerance);
        EXPECT_NEAR(static_cast<double>(llz.re), c.llz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(llz.im), c.llz[1], kTolerance);
        EXPECT_NEAR(static_cast<double>(pz.re), c.pz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(pz.im), c.pz[1], kTolerance);
        EXPECT_NEAR(static_cast<double>(sz.re), c.sz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(sz.im), c.sz[1], kTolerance);
        EXPECT_NEAR(static_cast<double>(w1.re), c.w1[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(w1.im), c.w1[1], kTolerance);
        // exp undoes log up to rounding.
        const ExtendedComplex back = complexExp(w1);
        // Both w1 angles, 0.890 and -1.727, lie beyond π/4 = 0.785, so complexExp reduces them by
        // hand, with n = 1 and n = -1. The negative one also checks the quadrant choice, as -1 & 3
        // is 3.
        EXPECT_NEAR(static_cast<double>(back.re), c.sz[0], kTolerance);
        EXPECT_NEAR(static_cast<double>(back.im), c.sz[1], kTolerance);
    }
}

// The distance of got from want in units of want's last place.
// How far apart, in last places of a 64-bit significand: the x87 format's
// own where long double is that format, and as fine a measure where it is
// wider (binary128 in the browser build and on arm64), whose last place the
// 30 digits of the expected values do not reach; where long double is the
// double (armhf), in the double's own last places.
long double placesApart(long double got, long double want) {
    const int significand = std::min(std::numeric_limits<long double>::digits, 64);
    const long double magnitude = std::fabs(want);
    return std::fabs(got - want) / std::ldexp(1.0L, std::ilogb(magnitude) - (significand - 1));
}

TEST(ComplexOperations, ExponentialOfAnImaginaryNumberIsSineAndCosineToTheLastPlace) {
    // Where the argument is reduced by hand: arguments spread over the
    // magnitudes from 1/2 to 2^20 and both signs, and next to the multiples
    // of a quarter turn; their sines and cosines computed to 200 bits with an
    // arbitrary-precision library, not by any C library (the Windows one
    // reduces by a 66-bit π and is hundreds of last places out at 2^15).
    struct Case {
        // A hexadecimal literal that fits a double is exact, so the code gets the very argument
        // the expected values belong to.
        double y;
        // The entries need their L suffix: rounded to double they could be 1024 places off.
        long double sin, cos;
    };
    // The third row, y = 1.2564, shows the reduction: n = 1 and r = y - π/2 = -0.3144, so sin y =
    // cos r = 0.951 and cos y = -sin r = 0.309. The rows next to multiples of a quarter turn lie
    // 2^-11 or 1/16 away. Near π/2 and π, 2^-11 leaves r just above the 2^-12 limit, where
    // cancellation is strongest but the hand reduction still applies. Near odd multiples of π/4,
    // the two sides round to different n.
    const Case cases[] = {
        {-0x1.3ee1a2e675fc7p-1, -0.583324100777045163355558957872L, 0.81223949266989699744861088872L},
        {0x1.7a9f455a5b465p-1, 0.673915926435910067132135874153L, 0.738808042793274585181455578893L},
        {0x1.41a1d7d50e092p+0, 0.950975743318411764232754826654L, 0.309265477575487275330538513197L},
        {0x1.974827ad25f92p+0, 0.999797027434038639507071495611L, -0.0201470577023094875291758385376L},
        {0x1.6469943b84218p+1, 0.349577990193299686565300573671L, -0.936907267968614526836712844599L},
        {0x1.3c6a7b11f0de6p+1, 0.620667013665212956948998135952L, -0.784074268260288180055972231232L},
        {-0x1.865f2acc10a6cp+2, 0.18259655677624370699728344843L, 0.983187925807401282271034176226L},
        {-0x1.ef2ddddae9b60p+2, -0.993185796958757686829198621827L, 0.116541720938886732880391254931L},
        {0x1.568ad3c0bfc13p+3, -0.957920822990179460725316894004L, -0.287032571116619566695307135703L},
        {-0x1.bb277bc1d8977p+3, -0.958644070043509069568175720557L, 0.284607707152170559298053111556L},
        {-0x1.9efba33adb83cp+4, -0.719924642246484388804972277959L, 0.694052238297861456584271578055L},
        {-0x1.831fadf8d53b0p+4, 0.806085225258478617880216615562L, 0.591799467404278579779813122763L},
        {0x1.6ebd93752145cp+5, 0.9583944586346529216064188441L, -0.285447125854142293823166122577L},
        {-0x1.af7c101b4a96cp+5, 0.504240708218877528362430577081L, -0.863563146605345135844950558202L},
        {-0x1.8b28a386eca73p+6, 0.985503058707608730710724592861L, -0.16965765906067282388286842194L},
        {-0x1.b11be89b3a309p+6, -0.994206814577019509733007618677L, 0.107483998104908373807660783551L},
        {-0x1.8b57086d827ecp+7, -0.247744034549859834820266866822L, -0.968825522653567305612646103474L},
        {0x1.6ade9999505b9p+7, -0.701577111563973655139982566317L, 0.712593542301325983168044083427L},
        {0x1.900a11d658320p+8, -0.87091819935436435416164630327L, -0.491428011038597258185612306827L},
        {0x1.00632ec46ac5cp+8, -0.940182368982355662722863947617L, 0.34067156185206541046579872891L},
        {-0x1.96929af164bb5p+9, -0.503066929833366301712886576516L, -0.864247455366824268462185974091L},
        {0x1.6133e2906e32cp+9, 0.437660748845589184398037911058L, -0.899140183130482777221871070746L},
        {0x1.9cff4afadd3efp+10, -0.469552955680609662109080142011L, 0.882904310676759250381860282707L},
        {0x1.06e6d6831c2e8p+10, 0.73569767306183247104500771475L, -0.677310072161491675590196358561L},
        {-0x1.d31a519e9ae0dp+11, 0.994802699895023313517391488479L, -0.101821354742373086777882544806L},
        {-0x1.84d1296a00a92p+11, -0.351879604370786712225299604074L, 0.936045268150989918207202822861L},
        {-0x1.94d6a56f25271p+12, 0.521546512571217874294332192554L, 0.853222852029175596794922747713L},
        {-0x1.50814d2ef67a9p+12, 0.571608328591002444622548939475L, 0.820526610589443696941197713139L},
        {0x1.fbbcb16b40cf9p+13, -0.667297267129335174345668611183L, 0.74479148577418679715990634662L},
        {0x1.fa9fb26f5d760p+13, 0.974399396226427004550498188145L, 0.224823968102990547239906349164L},
        {-0x1.2f6afa5f790edp+14, 0.531451351421623233467621724873L, -0.847088815338822853910968569326L},
        {-0x1.dd6b734309378p+14, 0.264406438019587113602474305439L, 0.964411341458505577088980863915L},
        {-0x1.c960fa139ac5cp+15, 0.789093074807226151170133287889L, -0.614273651796393911769857382262L},
        {-0x1.10b9cd16b46b2p+15, 0.459118640824906486749993283316L, 0.888374962303131610872645599234L},
        {-0x1.033b186dad9afp+16, -0.0920785120693453546212408178699L, 0.995751749993488799723363011844L},
        {-0x1.8bc8b2205a31bp+16, 0.928790289422241571621255675822L, -0.370605718081829838560633618363L},
        {0x1.2ca00e25d87e2p+17, 0.795637955697467834511529208655L, 0.605772435369548827621142283267L},
        {0x1.cf3aed133a338p+17, 0.632853812857886825061721015688L, -0.774271303582429535629471386527L},
        {0x1.422ca6a8e91d5p+18, 0.994437466509399474654333472655L, -0.105328653282793843127219184027L},
        {-0x1.5c210659ea9c8p+18, -0.962926882511448130387668757663L, 0.269762523225120669726770826972L},
        {0x1.abd2624be611ap+19, 0.992353114765659298199338327019L, 0.123431339678763212196500508412L},
        {0x1.38fbad897c3e5p+19, -0.750714517424498469457125159317L, -0.660626757956489667261114760964L},
        {0x1.921fb54442d18p-1, 0.707106781186547502751942956218L, 0.707106781186547546049745767992L},
        {0x1.925fb54442d18p-1, 0.707451963862133722562038830436L, 0.706761429923570632215216156047L},
        {0x1.91dfb54442d18p-1, 0.706761429923570588896277001333L, 0.707451963862133765838694976271L},
        {0x1.b21fb54442d18p-1, 0.749891569957026396896008706596L, 0.661560755567760522672040202026L},
        {0x1.923fb54442d18p+0, 0.999999880790712817724415646353L, -0.000488281230597385361141335171008L},
        {0x1.91ffb54442d18p+0, 0.99999988079071281766461844174L, 0.000488281230597507825806650979128L},
        {0x1.a21fb54442d18p+0, 0.998047510700099153455397773581L, -0.0624593178423801374718970378772L},
        {0x1.2d97c7f3321d2p+1, 0.707106781186547589347548579767L, -0.707106781186547459454140144443L},
        {0x1.2da7c7f3321d2p+1, 0.70676142992357067553415531076L, -0.7074519638621336792853826846L},
        {0x1.2d87c7f3321d2p+1, 0.707451963862133809115351122106L, -0.70676142992357054557733784662L},
        {0x1.3597c7f3321d2p+1, 0.661560755567760568589655744799L, -0.749891569957026356387095619218L},
        {0x1.922fb54442d18p+1, -0.000488281230597324128808677266948L, -0.99999988079071281775431424866L},
        {0x1.920fb54442d18p+1, 0.000488281230597569058139308883188L, -0.999999880790712817634719839433L},
        {0x1.9a1fb54442d18p+1, -0.0624593178423800763591125690842L, -0.998047510700099157279927957211L},
        {0x1.f6a7a2955385ep+1, -0.707106781186547416156337332668L, -0.707106781186547632645351391542L},
        {0x1.f6b7a2955385ep+1, -0.707451963862133636008726538765L, -0.706761429923570718853094465474L},
        {0x1.f697a2955385ep+1, -0.706761429923570502258398691906L, -0.707451963862133852392007267942L},
        {0x1.fea7a2955385ep+1, -0.74989156995702631587818253184L, -0.661560755567760614507271287572L},
        {0x1.5fdbbe9bba775p+2, -0.707106781186547675943154203316L, 0.707106781186547372858534520894L},
        {0x1.5fe3be9bba775p+2, -0.706761429923570762172033620187L, 0.70745196386213359273207039293L},
        {0x1.5fd3be9bba775p+2, -0.707451963862133895668663413777L, 0.706761429923570458939459537193L},
        {0x1.63dbbe9bba775p+2, -0.661560755567760660424886830345L, 0.749891569957026275369269444461L},
        {0x1.9227b54442d18p+2, 0.000488281230597201664143361458828L, 0.999999880790712817814111453273L},
        {0x1.9217b54442d18p+2, -0.000488281230597691522804624691308L, 0.999999880790712817574922634819L},
        {0x1.961fb54442d18p+2, 0.0624593178423799541335436314982L, 0.99804751070009916492898832447L},
        {0x1.2d9bc7f3321d2p+3, -0.000488281230597079199478045650708L, -0.999999880790712817873908657887L},
        {0x1.2d93c7f3321d2p+3, 0.000488281230597813987469940499429L, -0.999999880790712817515125430206L},
        {0x1.2f97c7f3321d2p+3, -0.0624593178423798319079746939122L, -0.99804751070009917257804869173L},
        {0x1.3d4d0507dcb95p+6, -0.707106781186545965898785840993L, -0.707106781186549082902902883214L},
        {0x1.3d4d8507dcb95p+6, -0.707451963862132186459481473184L, -0.706761429923572169818606614903L},
        {0x1.3d4c8507dcb95p+6, -0.706761429923569051292886542474L, -0.707451963862135301941252333519L},
        {0x1.3d8d0507dcb95p+6, -0.749891569957024959034340753482L, -0.661560755567762152515307789787L},
        {0x1.9238d73f9715bp+11, 0.707106781186517236291247477489L, 0.707106781186577812510441245423L},
        {0x1.9238db3f9715bp+11, 0.707451963862103470883496069129L, 0.70676142992360091345084826449L},
        {0x1.9238d33f9715bp+11, 0.706761429923540307660644891593L, 0.707451963862164017517237736279L},
        {0x1.923ad73f9715bp+11, 0.749891569956998079952742424392L, 0.661560755567792620460283568481L},
        {0x1.cc31ebbd6d004p+18, 0.707106781190779564032225011007L, 0.707106781182315484769438384413L},
        {0x1.cc31ebc56d004p+18, 0.707451963866363716901729964396L, 0.706761429919336505003319881077L},
        {0x1.cc31ebb56d004p+18, 0.706761429927804716108147959883L, 0.707451963857903771498978501156L},
        {0x1.cc31efbd6d004p+18, 0.749891569960985863461289336629L, 0.661560755563272392785465575975L},
    };
    for (const Case& c : cases) {
        // A zero real part makes the scale exp(0) = 1, so the result is the bare cosine and sine.
        const ExtendedComplex e = complexExp({0.0L, c.y});
        // Correct rounding alone can cost half a place, which leaves half a place for the
        // reduction and the library's sine and cosine. The argument is printed in hexadecimal so
        // that a failing row can be found in the table.
        EXPECT_LE(placesApart(e.re, c.cos), 1.0L) << std::hexfloat << c.y;
        EXPECT_LE(placesApart(e.im, c.sin), 1.0L) << std::hexfloat << c.y;
    }
}

// Follows complexLog's corrections in order. For (-1, -1) the arc tangent gives π/4, the negative
// x turns it into 3π/4 and the negative y into -3π/4. Only (1, 3) has |x| < |y|, where the
// quotient is turned over and the angle taken from π/2.
TEST(ComplexOperations, LogarithmBranchesByQuadrant) {
    const long double pi = 3.141592653589793238462643383279502884L;
    struct Case {
        long double x, y, argument;
    };
    // Equal magnitudes give arctan 1 = π/4, turned into each quadrant.
    const Case cases[] = {
        {-2.0L, +0.0L, pi},  // a negative real: +π, never −π
        {-2.0L, -0.0L, pi},  // a negative zero imaginary part is not below zero
        {1.0L, 1.0L, pi / 4}, {-1.0L, 1.0L, 3 * pi / 4},
        {-1.0L, -1.0L, -3 * pi / 4}, {1.0L, -1.0L, -pi / 4},
        {1.0L, 3.0L, pi / 2 - std::atan(1.0L / 3.0L)},
        {-3.0L, -1.0L, -(pi - std::atan(1.0L / 3.0L))},
    };
    // The argument to the extended format's precision: a few units in its
    // last place, where a π or an arc tangent of double precision is off by
    // a thousand.
    const long double tolerance = 4 * std::numeric_limits<long double>::epsilon();
    for (const Case& c : cases) {
        const ExtendedComplex result = complexLog({c.x, c.y});
        // The difference is formed in long double; EXPECT_NEAR would round both sides to double
        // first and lose a gap this small.
        EXPECT_LE(std::fabs(result.im - c.argument), tolerance) << c.x << "," << c.y;
        // Neighbouring doubles of this size are more than 1e-17 apart, so 1e-18 in effect asks for
        // the same double on both sides.
        EXPECT_NEAR(static_cast<double>(result.re),
                    static_cast<double>(std::log(std::sqrt(c.x * c.x + c.y * c.y))), 1e-18);
    }
}

TEST(Extremes, TieRulesFollowTheArgumentOrder) {
    // A sample equal to the minimum leaves it, equal to the maximum replaces
    // it: visible with zeros of both signs.
    EXPECT_FALSE(std::signbit(minimumOf(+0.0, -0.0)));
    // Zeros of either sign compare equal, so b < a is false in all four calls: minimumOf returns a
    // and maximumOf returns b. Only the sign bit shows which one came back.
    EXPECT_TRUE(std::signbit(minimumOf(-0.0, +0.0)));
    // std::max returns its first argument on a tie, so it could not stand in for maximumOf here.
    EXPECT_TRUE(std::signbit(maximumOf(+0.0, -0.0)));
    EXPECT_FALSE(std::signbit(maximumOf(-0.0, +0.0)));
    // With distinct values the order of the arguments must not matter, so each pair is tried both
    // ways.
    EXPECT_EQ(minimumOf(1.0, 2.0), 1.0);
    EXPECT_EQ(minimumOf(2.0, 1.0), 1.0);
    EXPECT_EQ(maximumOf(1.0, 2.0), 2.0);
    EXPECT_EQ(maximumOf(2.0, 1.0), 2.0);
}

}  // namespace
}  // namespace zcurve
