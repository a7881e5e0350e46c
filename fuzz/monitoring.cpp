// Fuzz target: the outputs for monitoring engines. The input is split at NUL bytes into
// a command line for the option reading and into drives (mount point, source, type,
// label, then figures and a trend taken from the bytes) for the Prometheus text and the
// check line, which must keep their shapes whatever the names hold.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "report/check.h"
#include "report/prometheus.h"
#include "shell/monitoring.h"

namespace {

// Aborting is what makes a broken rule count as a crash, so the fuzzer keeps the input; the
// offending text is printed first because abort does not return.
[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s\n%s\n", what, text.c_str());
    std::abort();
}

void check(bool condition, const char* what, const std::string& text) {
    if (!condition) fail(what, text);
}

// Returns at least one word, even for no input, and a NUL at the end opens an empty last word.
// Since the split is at NUL, no word contains one and c_str() shows all of it. Reading stops as
// soon as a 64th word is opened, so that one stays empty and the remaining bytes are dropped.
std::vector<std::string> words_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) words.emplace_back();
        else words.back().push_back(static_cast<char>(data[i]));
    }
    return words;
}

// Big-endian over up to eight bytes, stopping at the end of the word: bytes 01 02 give 258, and a
// start past the end gives 0.
std::uint64_t number_of(const std::string& word, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 8 && at + k < word.size(); ++k)
        value = value << 8 | static_cast<unsigned char>(word[at + k]);
    return value;
}

// A sample line: name, optional labels whose values hold no raw quote or line feed, one
// value. Returns the metric name, or "" when the line does not parse.
std::string sample_name(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
    const std::string name = line.substr(0, i);
    if (name.empty()) return {};
    if (i < line.size() && line[i] == '{') {
        ++i;
        while (i < line.size() && line[i] != '}') {
            while (i < line.size() && line[i] != '=') ++i;
            // The bound is tested before the quote is looked at, which also covers the search for
            // "=" having run off the line.
            if (i + 1 >= line.size() || line[i + 1] != '"') return {};
            // A backslash takes the next character with it, so an escaped quote does not end the
            // value. A backslash at the very end pushes i beyond the size, hence the >= in the
            // test that follows.
            for (i += 2; i < line.size() && line[i] != '"'; ++i)
                if (line[i] == '\\') ++i;
            if (i >= line.size()) return {};
            ++i;
            if (i < line.size() && line[i] == ',') ++i;
        }
        if (i >= line.size()) return {};
        ++i;
    }
    if (i >= line.size() || line[i] != ' ') return {};
    const std::string value = line.substr(i + 1);
    char* end = nullptr;
    std::strtod(value.c_str(), &end);
    // The emptiness test is needed because strtod leaves end on the terminator of an empty string,
    // which would otherwise pass as a full parse.
    if (value.empty() || *end != '\0') return {};
    return name;
}

void check_exposition(const std::string& text) {
    // The loop below relies on this: with a final line feed, every find succeeds and start ends
    // exactly at text.size().
    check(!text.empty() && text.back() == '\n', "no final line feed", text);
    std::set<std::string> families;
    std::string family;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.rfind("# HELP ", 0) == 0) {
            family = line.substr(7, line.find(' ', 7) - 7);
            // A second HELP line for a name fails here, so the samples of a family have to stand
            // together in one block.
            check(families.insert(family).second, "a family twice", text);
        } else if (line.rfind("# TYPE ", 0) == 0) {
            check(line == "# TYPE " + family + " gauge", "a type line of another family", text);
        } else {
            // Blank lines and other comments land here too. After a HELP line has named a family,
            // they fail because sample_name gives "" for them.
            check(sample_name(line) == family, "a sample that does not parse or is outside its family", line);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words = words_of(data, size);

    // The command line: a problem, or a request that is whole.
    std::vector<char*> argv;
    std::string program = "voltally";
    argv.push_back(program.data());
    // argv points into the strings of words, so words must not grow or be reassigned while the
    // options are read.
    for (std::string& w : words) argv.push_back(w.data());
    const shell::MonitoringRequest request =
        shell::read_monitoring_options(static_cast<int>(argv.size()), argv.data());
    if (request.problem.empty()) {
        check(!(request.check && request.prometheus), "--check with --prometheus", "");
        check(request.limits.warn >= 0 && request.limits.warn <= 100, "a warning limit beyond 0..100", "");
        check(request.limits.crit >= 0 && request.limits.crit <= 100, "a critical limit beyond 0..100", "");
        check(request.prometheus_file.empty() || report::is_prom_file_name(request.prometheus_file),
              "a metrics file that the collector would not read", request.prometheus_file);
    }

    // Drives from groups of five words.
    std::vector<report::DriveReport> drives;
    // Only whole groups of five become drives. 64 words make at most 12 of them, letters A to L;
    // the limit of 26 keeps letters within A to Z should the word limit rise.
    for (std::size_t i = 0; i + 4 < words.size() && drives.size() < 26; i += 5) {
        report::DriveReport d;
        d.letter = static_cast<char>('A' + drives.size());
        d.mount_point = d.directory = words[i];
        d.device = words[i + 1];
        d.fstype = words[i + 2];
        d.label = words[i + 3];
        // Layout of the fifth word: byte 0 ready flag, 1-8 used, 9-16 available, 17 filling flag,
        // 18-25 growth, 26-33 days. A short word leaves the later figures at their lowest, so an
        // empty one gives a ready drive of size 0.
        const std::string& figures = words[i + 4];
        d.ready = figures.empty() || (figures[0] & 1) == 0;
        d.reason = words[i + 3];
        d.figures.used = number_of(figures, 1);
        d.figures.avail = number_of(figures, 9);
        // The unsigned sum may wrap, so size can come out smaller than used.
        d.figures.size = d.figures.capacity = d.figures.used + d.figures.avail;
        d.trend.filling = figures.size() > 17 && (figures[17] & 1) != 0;
        // The added 1 keeps growth positive, from 1 to 10^12, whether or not the drive is marked
        // as filling.
        d.trend.bytes_per_day = static_cast<double>(number_of(figures, 18) % 1000000000000ull) + 1;
        d.trend.days_to_full = static_cast<double>(number_of(figures, 26) % 100000);
        drives.push_back(d);
    }
    check_exposition(report::prometheus_text(drives, 0.125));

    // The limits are passed on even when the options reported a problem, so the line must keep its
    // shape for those too.
    const report::CheckResult result = report::check_drives(drives, request.limits);
    const std::string& line = result.line;
    check(result.status >= report::CHECK_OK && result.status <= report::CHECK_UNKNOWN, "a status beyond 0..3", line);
    // The first line feed has to be the last character, so one carried in from a mount point or
    // label is caught.
    check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1, "not one line", line);
    check(line.rfind("VOLTALLY ", 0) == 0, "no VOLTALLY at the start", line);
    const std::size_t bar = line.find('|');
    // Without drives the bar may be missing; with them a second bar, such as one copied from a
    // name, fails.
    check(drives.empty() || (bar != std::string::npos && line.find('|', bar + 1) == std::string::npos),
          "the performance data not after the one bar", line);
    return 0;
}
