// Our lenient UTF-16 to UTF-8 conversion against Boost.Locale's, on ASCII,
// accented and emoji text of 64 bytes and 64 KiB of UTF-16 input. After the
// runs it prints, per input, our time divided by Boost's (below 1: faster).
#include "support/gp/utf_to_utf.h"

#include <boost/locale/encoding_utf.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Adds only whole copies of the pattern and then pads with '.' up to bytes / 2 units, so a
// surrogate pair is never cut. For 64 bytes (32 units), the 29-unit ascii pattern fits once and
// gets 3 dots. The 8-unit emoji pattern fits exactly 4 times.
std::u16string makeText(const std::u16string& pattern, std::size_t bytes)
{
    const std::size_t units = bytes / sizeof(char16_t);
    std::u16string text;
    while (text.size() + pattern.size() <= units)
        text += pattern;
    while (text.size() < units)
        text += u'.';
    return text;
}

struct Input {
    const char* name;
    std::u16string pattern;
};

const Input kInputs[] = {
    {"ascii", u"Meridan R7 G2 firmware 0.3.1 "},
    {"accented", u"Cr\u00E8me br\u00FBl\u00E9e \u00E0 la fa\u00E7on de Z\u00FCrich \u2014 "},
    {"emoji", u"\U0001F600\U0001F680\U0001F3B8\U0001F4A1"},
};
const std::size_t kSizes[] = {64, 64 * 1024};

void ours(benchmark::State& state, std::u16string text)
{
    for (auto _ : state) {
        std::string out = QX::GP::details::utf_to_utf<char, char16_t, true>::apply(text);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts the UTF-16 input bytes, not the UTF-8 output, so ours and boost are
    // measured on the same number.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * sizeof(char16_t)));
}

void boostLocale(benchmark::State& state, std::u16string text)
{
    for (auto _ : state) {
        std::string out = boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size() * sizeof(char16_t)));
}

// Keeps each benchmark's CPU time per iteration (the median when run with
// repetitions) so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores CPU time per iteration under the run's function name, which is the name given at
    // registration and so matches label(). Once a median is stored for a name, later plain
    // iteration runs of that name no longer replace it.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians.count(run.run_name.function_name))
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
                medians.insert(run.run_name.function_name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

std::string label(const char* who, const Input& input, std::size_t size)
{
    return std::string(who) + "/" + input.name + "/" + std::to_string(size);
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& input : kInputs) {
        for (std::size_t size : kSizes) {
            const std::u16string text = makeText(input.pattern, size);
            // Every text is checked for equal output from both converters before anything is
            // registered, so the ratios always compare equal results. A mismatch exits with 1
            // before any run.
            if (QX::GP::details::utf_to_utf<char, char16_t, true>::apply(text)
                != boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size())) {
                std::fprintf(stderr, "outputs differ for %s/%zu\n", input.name, size);
                return 1;
            }
            benchmark::RegisterBenchmark(label("ours", input, size).c_str(), ours, text);
            benchmark::RegisterBenchmark(label("boost", input, size).c_str(), boostLocale, text);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nours / boost::locale::conv::utf_to_utf (CPU time; below 1.00 is faster)\n");
    for (const auto& input : kInputs) {
        for (std::size_t size : kSizes) {
            const auto o = reporter.times.find(label("ours", input, size));
            const auto b = reporter.times.find(label("boost", input, size));
            // A pair is skipped when either side did not run (for example, under a benchmark
            // filter) or when boost's time is 0.
            if (o != reporter.times.end() && b != reporter.times.end() && b->second > 0)
                std::printf("  %-9s %6zu B   %.2f\n", input.name, size, o->second / b->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
