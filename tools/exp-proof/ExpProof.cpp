// Proves torva::exactExp correctly rounded on every argument the curve can give it, by
// comparing it with GNU MPFR (53 bits, round to nearest, subnormals as IEEE-754 has them)
// on each one:
//   curve: t widened to double, for every float t (all 2^32 bit patterns);
//   hump:  (double) u * (double) u * -5.0 for every float u with its sign bit clear
//          (2^31 patterns; -u gives the same argument).
// Both stages are checked on their own as well: the accurate stage on every argument,
// so that its error bound is tried far beyond the arguments the quick stage hands it.
// Also counts how many of the arguments this build's C library exp rounds wrongly.
// torva-exp-proof --help lists the options.
//
// --progress writes a line per finished chunk of 2^24 patterns to FILE; --resume reads
// it first and skips the chunks it lists (their counts are added in). --print-tables
// writes Source/DSP/ExactExpTables.h as MPFR computes it; every run checks the
// compiled-in tables against that first.

#include "DSP/ExactExp.h"
#include "DSP/ExactExpTables.h"
#include "DSP/FloatBits.h"
#include "ExpConstants.h"
#include "ToolOptions.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr std::uint64_t chunkSize = std::uint64_t{ 1 } << 24;

struct Family
{
    const char* name;
    const char* description;
    std::uint64_t patterns;
    double (*argument) (std::uint32_t pattern);
};

double curveArgument (std::uint32_t pattern)
{
    return static_cast<double> (torva::floatFromBits (pattern));
}

double humpArgument (std::uint32_t pattern)
{
    const auto u = static_cast<double> (torva::floatFromBits (pattern));
    return u * u * -5.0;
}

const Family families[] = {
    { "curve", "t widened to double, every float t", std::uint64_t{ 1 } << 32, curveArgument },
    { "hump",
      "u * u * -5 in double, every float u >= +0 (-u gives the same)",
      std::uint64_t{ 1 } << 31,
      humpArgument }
};

struct Options
{
    std::vector<int> families; // indexes into families[], as --family chooses
    std::uint64_t stride = 1;
    unsigned threads = torva::tools::everyCore();
    std::string progressPath;
    bool resume = false;
    int show = 10;
    bool printTables = false;
};

/** What a chunk (or a family, or the run) found. */
struct Tally
{
    std::uint64_t checked = 0;
    std::uint64_t wrong = 0;             // exactExp against MPFR
    std::uint64_t quickUndecided = 0;    // handed on to the accurate stage
    std::uint64_t accurateUndecided = 0; // the accurate stage alone could not decide
    std::uint64_t accurateWrong = 0;     // ... and decided wrongly: its bound does not hold
    std::uint64_t libraryWrong = 0;      // the C library's exp against MPFR
    double seconds = 0.0;                // thread time spent on the chunks

    void add (const Tally& other)
    {
        checked += other.checked;
        wrong += other.wrong;
        quickUndecided += other.quickUndecided;
        accurateUndecided += other.accurateUndecided;
        accurateWrong += other.accurateWrong;
        libraryWrong += other.libraryWrong;
        seconds += other.seconds;
    }
};

/** e^a as MPFR rounds it to a double: 53 bits, exponents of the double range, subnormals. */
class MpfrExp final
{
public:
    MpfrExp()
    {
        // Per thread: MPFR keeps its exponent range in thread-local storage.
        mpfr_set_emin (-1073);
        mpfr_set_emax (1024);
        mpfr_init2 (argument, 53);
        mpfr_init2 (result, 53);
    }

    ~MpfrExp()
    {
        mpfr_clear (argument);
        mpfr_clear (result);
        mpfr_free_cache2 (MPFR_FREE_LOCAL_CACHE); // this thread's constants and pools
    }

    MpfrExp (const MpfrExp&) = delete;
    MpfrExp& operator= (const MpfrExp&) = delete;

    double operator() (double a)
    {
        mpfr_set_d (argument, a, MPFR_RNDN); // exact
        const int inexact = mpfr_exp (result, argument, MPFR_RNDN);
        mpfr_subnormalize (result, inexact, MPFR_RNDN);
        return mpfr_get_d (result, MPFR_RNDN); // exact
    }

private:
    mpfr_t argument;
    mpfr_t result;
};

bool same (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || torva::bitsOf (a) == torva::bitsOf (b);
}

struct Example
{
    double argument;
    double ours;
    double expected;
    const char* what;
};

class Run final
{
public:
    explicit Run (const Options& optionsToUse)
        : options (optionsToUse)
    {
    }

    Tally checkChunk (const Family& family, std::uint64_t chunk, MpfrExp& reference)
    {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t first = chunk * chunkSize;
        const std::uint64_t end = std::min (first + chunkSize, family.patterns);
        Tally tally;

        for (std::uint64_t pattern = (first + options.stride - 1) / options.stride * options.stride;
             pattern < end;
             pattern += options.stride)
        {
            const double a = family.argument (static_cast<std::uint32_t> (pattern));
            const double expected = reference (a);
            const double ours = torva::exactExp (a);
            double quick = 0.0, accurate = 0.0;
            const bool quickDecided = torva::exactExpQuickStage (a, quick);
            const bool accurateDecided = torva::exactExpAccurateStage (a, accurate);

            ++tally.checked;
            tally.quickUndecided += quickDecided ? 0 : 1;
            tally.accurateUndecided += accurateDecided ? 0 : 1;
            tally.libraryWrong += same (std::exp (a), expected) ? 0 : 1;

            if (!same (ours, expected))
            {
                ++tally.wrong;
                remember ({ a, ours, expected, "exactExp" });
            }

            if (accurateDecided && !same (accurate, expected))
            {
                ++tally.accurateWrong;
                remember ({ a, accurate, expected, "accurate stage" });
            }

            if (quickDecided && !same (quick, expected))
                remember ({ a, quick, expected, "quick stage" }); // counted in wrong already
        }

        tally.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        return tally;
    }

    void printExamples() const
    {
        for (const auto& e : examples)
            std::printf ("    %s: exp(%a) gave %a, MPFR %a\n", e.what, e.argument, e.ours, e.expected);
    }

private:
    void remember (const Example& example)
    {
        std::lock_guard<std::mutex> lock (examplesLock);

        if (examples.size() < static_cast<size_t> (std::max (0, options.show)))
            examples.push_back (example);
    }

    const Options& options;
    std::mutex examplesLock;
    std::vector<Example> examples;
};

/** The progress file: one line per finished chunk, appended as chunks finish. */
class Progress final
{
public:
    Progress (const Options& options,
              std::vector<Tally>& familyTallies,
              std::set<std::pair<int, std::uint64_t>>& done)
    {
        if (options.progressPath.empty())
            return;

        if (options.resume)
            read (options, familyTallies, done);

        file = std::fopen (options.progressPath.c_str(), options.resume ? "a" : "w");

        if (file == nullptr)
            std::fprintf (stderr, "cannot write %s: no progress is kept\n", options.progressPath.c_str());
    }

    ~Progress()
    {
        if (file != nullptr)
            std::fclose (file);
    }

    Progress (const Progress&) = delete;
    Progress& operator= (const Progress&) = delete;

    void write (int family, std::uint64_t chunk, std::uint64_t stride, const Tally& t)
    {
        if (file == nullptr)
            return;

        std::lock_guard<std::mutex> lock (fileLock);
        std::fprintf (file,
                      "%s %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64
                      " %" PRIu64 " %.3f\n",
                      families[family].name,
                      chunk,
                      stride,
                      t.checked,
                      t.wrong,
                      t.quickUndecided,
                      t.accurateUndecided,
                      t.accurateWrong,
                      t.libraryWrong,
                      t.seconds);
        std::fflush (file);
    }

private:
    /** Takes the complete lines of an earlier run with the same stride; a line cut short
        by an interrupted run is ignored, and its chunk checked again.
    */
    static void read (const Options& options,
                      std::vector<Tally>& familyTallies,
                      std::set<std::pair<int, std::uint64_t>>& done)
    {
        std::ifstream in (options.progressPath);
        std::string line;

        while (std::getline (in, line))
        {
            std::istringstream fields (line);
            std::string name;
            std::uint64_t chunk = 0, stride = 0;
            Tally t;

            if (!(fields >> name >> chunk >> stride >> t.checked >> t.wrong >> t.quickUndecided
                  >> t.accurateUndecided >> t.accurateWrong >> t.libraryWrong >> t.seconds))
                continue;

            for (int f = 0; f < 2; ++f)
                if (name == families[f].name && stride == options.stride && done.insert ({ f, chunk }).second)
                    familyTallies[static_cast<size_t> (f)].add (t);
        }
    }

    std::FILE* file = nullptr;
    std::mutex fileLock;
};

/** Every constant of the compiled-in tables must be what MPFR computes, to the bit. */
bool tablesMatchMpfr()
{
    namespace tables = torva::exactExpTables;
    const auto expected = computeExpConstants();
    int differing = 0;

    const auto check = [&] (const char* name, int index, double compiled, double computed)
    {
        if (torva::bitsOf (compiled) != torva::bitsOf (computed))
        {
            ++differing;
            std::printf ("  %s[%d] is %a, MPFR gives %a\n", name, index, compiled, computed);
        }
    };

    for (int j = 0; j < 256; ++j)
    {
        const auto& entry = expected.powersOfTwo[static_cast<size_t> (j)];
        check ("powersOfTwo.head", j, tables::powersOfTwo[j].head, entry[0]);
        check ("powersOfTwo.tail", j, tables::powersOfTwo[j].tail, entry[1]);
        check ("powersOfTwo.tailLow", j, tables::powersOfTwo[j].tailLow, entry[2]);
    }

    check ("stepsPerUnit", 0, tables::stepsPerUnit, expected.stepsPerUnit);
    check ("stepHead", 0, tables::stepHead, expected.stepHead);
    check ("stepMiddle", 0, tables::stepMiddle, expected.stepMiddle);
    check ("stepTail", 0, tables::stepTail, expected.stepTail);
    check ("stepTailQuick", 0, tables::stepTailQuick, expected.stepTailQuick);

    for (int n = 0; n < 10; ++n)
    {
        check ("inverseFactorials.hi",
               n,
               tables::inverseFactorials[n].hi,
               expected.inverseFactorials[size_t (n)][0]);
        check ("inverseFactorials.lo",
               n,
               tables::inverseFactorials[n].lo,
               expected.inverseFactorials[size_t (n)][1]);
    }

    return differing == 0;
}

/** Reads the command line into options; the exit status to stop with, if any. */
std::optional<int> parse (int argc, char** argv, Options& options)
{
    CLI::App app ("Proves exactExp correctly rounded against GNU MPFR.", "torva-exp-proof");
    std::string family = "all";
    app.add_option ("--family", family, "the arguments to check: the curve's, the hump's or both")
        ->check (CLI::IsMember ({ families[0].name, families[1].name, "all" }))
        ->capture_default_str();
    torva::tools::addStride (app, options.stride);
    torva::tools::addThreads (app, options.threads);
    auto* progress =
        app.add_option ("--progress", options.progressPath, "keep a line per finished chunk in this file");
    app.add_flag ("--resume", options.resume, "skip the chunks the --progress file lists")->needs (progress);
    torva::tools::addShow (app, options.show);
    app.add_flag ("--print-tables", options.printTables, "print ExactExpTables.h as MPFR computes it");

    if (const auto stop = torva::tools::parseCommandLine (app, argc, argv))
        return stop;

    for (int f = 0; f < 2; ++f)
        if (family == "all" || family == families[f].name)
            options.families.push_back (f);

    return std::nullopt;
}
} // namespace

/** The whole run: options, tables, the comparison, the summary; the exit status. */
static int runProof (int argc, char** argv)
{
    Options options;

    if (const auto stop = parse (argc, argv, options))
        return *stop;

    if (options.printTables)
    {
        printExpConstants (computeExpConstants(), stdout);
        return 0;
    }

    if (options.threads > 1 && !mpfr_buildopt_tls_p())
    {
        std::fprintf (stderr, "this MPFR is not thread-safe: run with --threads 1\n");
        return 2;
    }

    std::printf (
        "torva-exp-proof: exactExp against GNU MPFR %s (53 bits, round to nearest, IEEE-754 subnormals), "
        "one bit pattern in %" PRIu64 ", %u threads\n",
        mpfr_get_version(),
        options.stride,
        options.threads);
    std::fflush (stdout);

    if (!tablesMatchMpfr())
    {
        std::printf ("FAIL: the compiled-in tables differ from MPFR's (torva-exp-proof --print-tables)\n");
        return 1;
    }

    std::printf ("tables: every constant as MPFR computes it\n");

    std::vector<Tally> familyTallies (2);
    std::set<std::pair<int, std::uint64_t>> done;
    Progress progress (options, familyTallies, done);

    std::vector<std::pair<int, std::uint64_t>> work;

    for (const int f : options.families)
        for (std::uint64_t chunk = 0; chunk * chunkSize < families[f].patterns; ++chunk)
            if (done.count ({ f, chunk }) == 0)
                work.emplace_back (f, chunk);

    if (!done.empty())
        std::printf ("resuming: %zu chunks done before, %zu to go\n", done.size(), work.size());

    Run run (options);
    std::mutex talliesLock;
    std::atomic<size_t> next{ 0 };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;

    for (unsigned t = 0; t < options.threads; ++t)
        workers.emplace_back (
            [&]
            {
                MpfrExp reference;

                for (size_t i = next++; i < work.size(); i = next++)
                {
                    const auto [f, chunk] = work[i];
                    const auto tally = run.checkChunk (families[f], chunk, reference);
                    progress.write (f, chunk, options.stride, tally);

                    std::lock_guard<std::mutex> lock (talliesLock);
                    familyTallies[static_cast<size_t> (f)].add (tally);
                }
            });

    for (auto& worker : workers)
        worker.join();

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    Tally total;

    for (const int f : options.families)
    {
        const auto& t = familyTallies[static_cast<size_t> (f)];
        std::printf ("%-5s (%s): %" PRIu64 " arguments, %" PRIu64
                     " wrongly rounded; quick stage undecided on %" PRIu64
                     "; accurate stage alone undecided on %" PRIu64 ", wrong on %" PRIu64
                     "; C library exp wrong on %" PRIu64 "; %.0f thread-seconds\n",
                     families[f].name,
                     families[f].description,
                     t.checked,
                     t.wrong,
                     t.quickUndecided,
                     t.accurateUndecided,
                     t.accurateWrong,
                     t.libraryWrong,
                     t.seconds);
        total.add (t);
    }

    run.printExamples();

    const bool pass = total.wrong == 0 && total.accurateWrong == 0;
    std::printf ("%s: %" PRIu64 " wrongly rounded results out of %" PRIu64 " arguments; %.1f s in this run\n",
                 pass ? "PASS" : "FAIL",
                 total.wrong,
                 total.checked,
                 seconds);
    return pass ? 0 : 1;
}

int main (int argc, char** argv)
{
    const int status = runProof (argc, argv);
    mpfr_free_cache(); // MPFR's constants and pools, so that leak checkers see nothing left
    return status;
}
