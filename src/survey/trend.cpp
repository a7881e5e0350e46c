// The Theil-Sen fit of a drive's used space over its recent history.
#include "survey/trend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace survey {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
constexpr std::int64_t SECONDS_PER_HOUR = 3600;

// The place of fraction p in the sorted order of count values: the value below it
// and the fraction of the way to the next (linear between neighbours, as the usual
// percentile).
struct Place {
    std::size_t below;
    double fraction;
};

Place place_of(std::size_t count, double p) {
    const double position = p * static_cast<double>(count - 1);
    const std::size_t below = static_cast<std::size_t>(position);
    return Place{below, position - static_cast<double>(below)};
}

double between(const Place& place, std::size_t count, double at, double above) {
    if (place.fraction == 0 || place.below + 1 == count) return at;
    return at + place.fraction * (above - at);
}

// The 25th, 50th and 75th percentiles of values (not empty), which are reordered. One
// selection over all values finds the median; the quartiles are selected within the
// half below it and the half above it, which hold their order statistics.
void quartiles(std::span<double> values, double& low, double& median, double& high) {
    const std::size_t count = values.size();
    const Place q1 = place_of(count, 0.25), q2 = place_of(count, 0.5), q3 = place_of(count, 0.75);
    const auto first = values.begin(), last = values.end();
    const auto least = [](std::span<double>::iterator from, std::span<double>::iterator to) {
        return *std::min_element(from, to);
    };
    const auto mid = first + static_cast<std::ptrdiff_t>(q2.below);
    std::nth_element(first, mid, last);
    const double at_median = *mid;
    // The next order statistic after the median's: the least value of the upper part.
    const double above_median = q2.below + 1 < count ? least(mid + 1, last) : at_median;
    median = between(q2, count, at_median, above_median);

    double at = at_median, above = above_median;
    if (q1.below < q2.below) {
        const auto place = first + static_cast<std::ptrdiff_t>(q1.below);
        std::nth_element(first, place, mid);
        at = *place;
        above = q1.below + 1 < q2.below ? least(place + 1, mid) : at_median;
    }
    low = between(q1, count, at, above);

    at = at_median;
    above = above_median;
    if (q3.below > q2.below) {
        const auto place = first + static_cast<std::ptrdiff_t>(q3.below);
        std::nth_element(mid + 1, place, last);
        at = *place;
        above = q3.below + 1 < count ? least(place + 1, last) : at;
    }
    high = between(q3, count, at, above);
}

std::int64_t hour_of(std::int64_t time) {
    return time >= 0 ? time / SECONDS_PER_HOUR : -((-time + SECONDS_PER_HOUR - 1) / SECONDS_PER_HOUR);
}

// ---- the percentiles of the pairwise slopes --------------------------------

// A pair's slope as the fit computes it, bytes per day, of samples i before j in time:
// the byte difference times the day first, so that exact growth divides exactly.
double slope_of(const std::vector<double>& times, const std::vector<double>& bytes, std::size_t i,
                std::size_t j) {
    return (bytes[j] - bytes[i]) * SECONDS_PER_DAY / (times[j] - times[i]);
}

// While every used figure stays below 2^53 and the figures differ by less than 2^53 / 675
// bytes (13 TB), a byte difference is exact, and so is its product with the 86,400
// seconds of a day (675 x 2^7): a slope is then the one rounding of the exact fraction
// a / b (a the byte difference times 86,400, b the seconds between), and rounding keeps
// order. The k-th smallest slope is the slope of a pair whose fraction is the k-th
// smallest, which integer arithmetic finds exactly, ties included.
//
// For a trial fraction t = a_t / b_t each sample gets the key u = y x 86,400 x b_t -
// a_t x x (x and y counted from the first time and the least figure): for samples i
// before j in time, the pair's fraction lies below t exactly when u_j < u_i. The pairs
// below t are the inversions of the keys in time order, which a merge sort counts; the
// pairs between two trial fractions are those that their two keys order differently,
// which a merge sort lists. Trial fractions from random pairs bracket each wanted rank
// closely, so that few pairs need their slope.

__extension__ typedef __int128 Wide;

constexpr std::int64_t DAY_SECONDS = 86400;
constexpr std::uint64_t FIGURE_LIMIT = std::uint64_t{1} << 53;
constexpr std::uint64_t SPREAD_LIMIT = FIGURE_LIMIT / 675;
constexpr std::int64_t SECONDS_LIMIT = std::int64_t{1} << 40;

// A pair's exact slope a / b (b > 0) of samples i before j in time.
struct Fraction {
    std::int64_t a, b;
    std::uint32_t i, j;
};

bool below(const Fraction& p, const Fraction& q) {
    return static_cast<Wide>(p.a) * q.b < static_cast<Wide>(q.a) * p.b;
}

// The samples as the selection uses them, in time order, and its scratch.
struct Selection {
    std::size_t n = 0;
    std::vector<std::int64_t> x, y;     // seconds after the first, bytes above the least
    const std::vector<double>* times = nullptr;
    const std::vector<double>* bytes = nullptr;
    std::uint64_t pairs = 0;            // pairs of different times
    std::uint64_t repeats = 0;          // pairs of one time and one figure
    std::vector<Wide> keys, scratch;
    std::vector<std::uint32_t> lower, upper, rank, merged;

    Fraction fraction(std::size_t i, std::size_t j) const {
        return Fraction{(y[j] - y[i]) * DAY_SECONDS, x[j] - x[i], static_cast<std::uint32_t>(i),
                        static_cast<std::uint32_t>(j)};
    }
    double slope(const Fraction& f) const { return slope_of(*times, *bytes, f.i, f.j); }
    Wide key(std::size_t k, const Fraction& t) const {
        return static_cast<Wide>(y[k]) * DAY_SECONDS * t.b - static_cast<Wide>(t.a) * x[k];
    }
};

// The samples ready for the selection; false when the figures or times are beyond what
// it computes exactly, or not in time order.
bool prepare(Selection& s, std::span<const HistorySample> used, const std::vector<double>& times,
             const std::vector<double>& bytes) {
    s.n = used.size();
    s.times = &times;
    s.bytes = &bytes;
    std::uint64_t least = UINT64_MAX, most = 0;
    for (const HistorySample& sample : used) {
        least = std::min(least, sample.used);
        most = std::max(most, sample.used);
    }
    const std::int64_t first = used.front().time, last = used.back().time;
    if (most >= FIGURE_LIMIT || most - least >= SPREAD_LIMIT || first <= -SECONDS_LIMIT ||
        last >= SECONDS_LIMIT || last - first >= SECONDS_LIMIT)
        return false;
    s.x.resize(s.n);
    s.y.resize(s.n);
    for (std::size_t k = 0; k < s.n; ++k) {
        if (k > 0 && used[k].time < used[k - 1].time) return false;
        s.x[k] = used[k].time - first;
        s.y[k] = static_cast<std::int64_t>(used[k].used - least);
    }
    s.pairs = static_cast<std::uint64_t>(s.n) * (s.n - 1) / 2;
    s.repeats = 0;
    for (std::size_t k = 0; k < s.n;) {
        std::size_t end = k + 1;
        while (end < s.n && s.x[end] == s.x[k]) ++end;
        const std::uint64_t same_time = end - k;
        s.pairs -= same_time * (same_time - 1) / 2;
        if (same_time == 1) {
            k = end;
            continue;
        }
        // One time and one figure: the same key under every fraction.
        std::vector<std::int64_t> figures(s.y.begin() + static_cast<std::ptrdiff_t>(k),
                                          s.y.begin() + static_cast<std::ptrdiff_t>(end));
        std::sort(figures.begin(), figures.end());
        for (std::size_t f = 0; f < figures.size();) {
            std::size_t to = f + 1;
            while (to < figures.size() && figures[to] == figures[f]) ++to;
            s.repeats += static_cast<std::uint64_t>(to - f) * (to - f - 1) / 2;
            f = to;
        }
        k = end;
    }
    return true;
}

// The positions p before q with v[p] > v[q], counted as a merge sort puts v in order,
// and then the pairs of equal values. v is left sorted.
void count_inversions(std::vector<Wide>& v, std::vector<Wide>& scratch, std::uint64_t& strict,
                      std::uint64_t& equal) {
    const std::size_t n = v.size();
    scratch.resize(n);
    strict = equal = 0;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t p = lo, q = mid, at = lo;
            while (p < mid && q < hi) {
                // A value of the second half goes first past every greater one of the
                // first; an equal one of the first goes first.
                if (v[q] < v[p]) {
                    strict += mid - p;
                    scratch[at++] = v[q++];
                } else {
                    scratch[at++] = v[p++];
                }
            }
            while (p < mid) scratch[at++] = v[p++];
            while (q < hi) scratch[at++] = v[q++];
        }
        v.swap(scratch);
    }
    for (std::size_t k = 0; k < n;) {
        std::size_t end = k + 1;
        while (end < n && v[end] == v[k]) ++end;
        equal += static_cast<std::uint64_t>(end - k) * (end - k - 1) / 2;
        k = end;
    }
}

// The pairs whose fraction lies below t (under) and at or below it (up_to).
void count_below(Selection& s, const Fraction& t, std::uint64_t& under, std::uint64_t& up_to) {
    // Time order, the keys of one time ascending: a pair of one time is no inversion.
    s.keys.resize(s.n);
    for (std::size_t k = 0; k < s.n; ++k) s.keys[k] = s.key(k, t);
    for (std::size_t k = 0; k < s.n;) {
        std::size_t end = k + 1;
        while (end < s.n && s.x[end] == s.x[k]) ++end;
        if (end - k > 1)
            std::sort(s.keys.begin() + static_cast<std::ptrdiff_t>(k), s.keys.begin() + static_cast<std::ptrdiff_t>(end));
        k = end;
    }
    std::uint64_t equal = 0;
    count_inversions(s.keys, s.scratch, under, equal);
    up_to = under + equal - s.repeats;
}

// The samples in the order of the keys of t (nullptr: of a fraction below all, when
// lower, else above all): ties of one key by time, descending when lower; of one time by
// figure; then by place. For samples i before j in time, i comes first in the lower
// order exactly when their fraction lies above t, and j first in the upper order exactly
// when it lies below t; samples of one time keep one order in both.
void order_by(Selection& s, const Fraction* t, bool lower, std::vector<std::uint32_t>& order) {
    order.resize(s.n);
    for (std::size_t k = 0; k < s.n; ++k) order[k] = static_cast<std::uint32_t>(k);
    if (t == nullptr) {
        std::sort(order.begin(), order.end(), [&s, lower](std::uint32_t p, std::uint32_t q) {
            if (s.x[p] != s.x[q]) return lower ? s.x[p] < s.x[q] : s.x[p] > s.x[q];
            if (s.y[p] != s.y[q]) return s.y[p] < s.y[q];
            return p < q;
        });
        return;
    }
    s.keys.resize(s.n);
    for (std::size_t k = 0; k < s.n; ++k) s.keys[k] = s.key(k, *t);
    std::sort(order.begin(), order.end(), [&s, lower](std::uint32_t p, std::uint32_t q) {
        if (s.keys[p] != s.keys[q]) return s.keys[p] < s.keys[q];
        if (s.x[p] != s.x[q]) return lower ? s.x[p] > s.x[q] : s.x[p] < s.x[q];
        return p < q;
    });
}

// The slopes of the pairs whose fractions lie strictly between lo and hi (nullptr: no
// bound there), into out: the pairs that the two orders put differently, each met once
// by a merge sort of the upper ranks taken in the lower order.
void slopes_between(Selection& s, const Fraction* lo, const Fraction* hi, std::vector<double>& out) {
    out.clear();
    order_by(s, lo, true, s.lower);
    order_by(s, hi, false, s.upper);
    s.rank.resize(s.n);
    for (std::size_t k = 0; k < s.n; ++k) s.rank[s.upper[k]] = static_cast<std::uint32_t>(k);
    std::vector<std::uint32_t>& v = s.lower;  // from here the upper ranks, in the lower order
    for (std::size_t k = 0; k < s.n; ++k) v[k] = s.rank[v[k]];
    s.merged.resize(s.n);
    for (std::size_t width = 1; width < s.n; width *= 2) {
        for (std::size_t start = 0; start < s.n; start += 2 * width) {
            const std::size_t mid = std::min(start + width, s.n), end = std::min(start + 2 * width, s.n);
            std::size_t p = start, q = mid, at = start;
            while (q < end) {
                if (p < mid && v[p] < v[q]) {
                    s.merged[at++] = v[p++];
                    continue;
                }
                // Each sample left in the first half comes before this one in the lower
                // order and after it in the upper: a pair of different times between.
                const std::uint32_t one = s.upper[v[q]];
                for (std::size_t k = p; k < mid; ++k) {
                    const std::uint32_t other = s.upper[v[k]];
                    out.push_back(one < other ? s.slope(s.fraction(one, other)) : s.slope(s.fraction(other, one)));
                }
                s.merged[at++] = v[q++];
            }
            while (p < mid) s.merged[at++] = v[p++];
        }
        v.swap(s.merged);
    }
}

// Random numbers for the trial pairs (splitmix64): only the time taken depends on them.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) {
        __extension__ typedef unsigned __int128 Product;
        return static_cast<std::size_t>((static_cast<Product>(next()) * n) >> 64);
    }
};

// Two trial fractions (by place among the sorted trials: -1 below all, the count of
// trials above all) and the ranks they stand at.
struct Bracket {
    std::ptrdiff_t from = -1, to = 0;
    std::uint64_t under_lo = 0, up_to_lo = 0;  // pairs below lo's fraction, and at or below it
    std::uint64_t under_hi = 0, up_to_hi = 0;  // the same of hi's
};

const Fraction* trial_at(const std::vector<Fraction>& trials, std::ptrdiff_t at) {
    return at >= 0 && at < static_cast<std::ptrdiff_t>(trials.size()) ? &trials[static_cast<std::size_t>(at)]
                                                                        : nullptr;
}

// The bracket of the trials at from and to, counted; true when it holds ranks k..last.
bool bracket_of(Selection& s, const std::vector<Fraction>& trials, std::ptrdiff_t from, std::ptrdiff_t to,
                const Bracket* known, std::uint64_t k, std::uint64_t last, Bracket& out) {
    out.from = from;
    out.to = to;
    out.under_lo = out.up_to_lo = 0;
    out.under_hi = out.up_to_hi = s.pairs;
    if (known != nullptr && known->from == from) {
        out.under_lo = known->under_lo;
        out.up_to_lo = known->up_to_lo;
    } else if (const Fraction* lo = trial_at(trials, from)) {
        count_below(s, *lo, out.under_lo, out.up_to_lo);
    }
    if (known != nullptr && known->to == to) {
        out.under_hi = known->under_hi;
        out.up_to_hi = known->up_to_hi;
    } else if (const Fraction* hi = trial_at(trials, to)) {
        count_below(s, *hi, out.under_hi, out.up_to_hi);
    }
    return k >= out.under_lo && last < out.up_to_hi;
}

// The slope of rank k (0 = the least) among the pairs of different times into at, and
// with next the one of rank k + 1 into above, from the sorted trial fractions; false
// when the trials bracket them too loosely to gain.
bool slopes_of_rank(Selection& s, const std::vector<Fraction>& trials, std::uint64_t k, bool next, double& at,
                    double& above, std::vector<double>& band) {
    const std::uint64_t last = next ? k + 1 : k;
    const double m = static_cast<double>(trials.size());
    // The place the rank's fraction is expected at among the trials, and a reach of about
    // four standard deviations of that place around it; wider while it misses.
    const double place = (static_cast<double>(k) + 0.5) / static_cast<double>(s.pairs) * m;
    Bracket b;
    bool found = false;
    for (double reach = 2 * std::sqrt(m) + 2; !found && reach < 8 * m; reach *= 4) {
        const auto from = static_cast<std::ptrdiff_t>(std::max(-1.0, std::floor(place - reach)));
        const auto to = static_cast<std::ptrdiff_t>(std::min(m, std::ceil(place + reach)));
        found = bracket_of(s, trials, from, to, nullptr, k, last, b);
    }
    if (!found) return false;
    // Closer: the trials between stand at ranks spread about evenly between the two
    // counted, so the place among them is known better; a closer bracket that misses
    // leaves the last one.
    // A count costs about what listing a dozen slopes a sample does.
    const std::uint64_t close_enough = 12 * static_cast<std::uint64_t>(s.n);
    while (b.under_hi > b.up_to_lo && b.under_hi - b.up_to_lo > close_enough && b.to - b.from > 8) {
        const double span = static_cast<double>(b.to - b.from);
        const double ranks = static_cast<double>(b.under_hi - b.up_to_lo) + 1;
        const double within = static_cast<double>(b.from) +
                              (static_cast<double>(k) + 0.5 - static_cast<double>(b.up_to_lo) + 0.5) / ranks * span;
        const double reach = 2 * std::sqrt(span) + 1;
        const auto from = std::max(b.from, static_cast<std::ptrdiff_t>(std::floor(within - reach)));
        const auto to = std::min(b.to, static_cast<std::ptrdiff_t>(std::ceil(within + reach)));
        if (from == b.from && to == b.to) break;
        Bracket closer;
        if (!bracket_of(s, trials, from, to, &b, k, last, closer)) break;
        b = closer;
    }
    const Fraction* lo = trial_at(trials, b.from);
    const Fraction* hi = trial_at(trials, b.to);
    // Ranks under_lo .. up_to_lo - 1 are lo's fraction, under_hi .. up_to_hi - 1 hi's;
    // the ones between lie strictly between the two.
    const std::uint64_t inside = b.under_hi - b.up_to_lo;
    const auto strictly_inside = [&b](std::uint64_t r) { return r >= b.up_to_lo && r < b.under_hi; };
    if (strictly_inside(k) || strictly_inside(last)) {
        if (inside > s.pairs / 4) return false;
        slopes_between(s, lo, hi, band);
        if (band.size() != inside) return false;
    }
    const auto rank = [&](std::uint64_t r, bool after_k) {
        if (r < b.up_to_lo) return s.slope(*lo);
        if (r >= b.under_hi) return s.slope(*hi);
        if (after_k && strictly_inside(k)) {
            // The band holds k's slope at its place, the larger ones after it.
            return *std::min_element(band.begin() + static_cast<std::ptrdiff_t>(k - b.up_to_lo + 1), band.end());
        }
        const auto nth = band.begin() + static_cast<std::ptrdiff_t>(r - b.up_to_lo);
        std::nth_element(band.begin(), nth, band.end());
        return *nth;
    };
    at = rank(k, false);
    above = next ? rank(last, true) : at;
    return true;
}

// Below this many pairs every slope is computed: as fast, and the selection has
// nothing to gain.
constexpr std::uint64_t SELECTION_FROM_PAIRS = 20000;

// The percentiles of the slopes by selection; false when it cannot serve (figures or
// times out of its exact range, too few pairs, trials that bracket too loosely).
bool quartiles_by_selection(std::span<const HistorySample> used, const std::vector<double>& times,
                            const std::vector<double>& bytes, double& low, double& median, double& high) {
    Selection s;
    if (used.size() < 2 || !prepare(s, used, times, bytes) || s.pairs < SELECTION_FROM_PAIRS) return false;
    // Trial pairs: a few per sample, drawn among the pairs of different times.
    Random random{0x5EED0000u + s.n};
    const std::size_t wanted = 2 * s.n;
    std::vector<Fraction> trials;
    trials.reserve(wanted);
    for (std::size_t draws = 0; trials.size() < wanted && draws < 16 * wanted; ++draws) {
        std::size_t i = random.below(s.n), j = random.below(s.n);
        if (s.x[i] == s.x[j]) continue;
        if (s.x[i] > s.x[j]) std::swap(i, j);
        trials.push_back(s.fraction(i, j));
    }
    if (trials.size() < wanted) return false;
    std::sort(trials.begin(), trials.end(), below);

    const std::uint64_t count = s.pairs;
    std::vector<double> band;
    double* const results[] = {&low, &median, &high};
    const double fractions[] = {0.25, 0.5, 0.75};
    for (int q = 0; q < 3; ++q) {
        const Place place = place_of(static_cast<std::size_t>(count), fractions[q]);
        const bool next = place.fraction != 0 && place.below + 1 < count;
        double at = 0, above = 0;
        if (!slopes_of_rank(s, trials, place.below, next, at, above, band)) return false;
        *results[q] = between(place, static_cast<std::size_t>(count), at, above);
    }
    return true;
}

// Every pair's slope, and the percentiles selected among them; false without a pair of
// different times.
bool quartiles_of_every_pair(const std::vector<double>& times, const std::vector<double>& bytes, double& low,
                             double& median, double& high) {
    const std::size_t n = times.size();
    const std::size_t pairs = n < 2 ? 0 : n * (n - 1) / 2;
    if (pairs == 0) return false;
    std::unique_ptr<double[]> slopes(new double[pairs]);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double seconds = times[j] - times[i];
            // Two samples of one second say nothing of growth: such a slope is written
            // over by the next, so that the loop has no branch.
            slopes[count] = (bytes[j] - bytes[i]) * SECONDS_PER_DAY / (seconds > 0 ? seconds : 1.0);
            count += seconds > 0 ? 1 : 0;
        }
    }
    if (count == 0) return false;
    quartiles(std::span<double>(slopes.get(), count), low, median, high);
    return true;
}


}  // namespace

std::size_t trend_window_start(std::span<const HistorySample> samples) {
    if (samples.empty()) return 0;
    const std::int64_t oldest = samples.back().time - TREND_WINDOW_SECONDS;
    std::size_t start = samples.size() - 1;
    // Back from the newest sample until the window's age or a cleanup.
    while (start > 0 && samples[start - 1].time >= oldest) {
        const HistorySample& before = samples[start - 1];
        const HistorySample& after = samples[start];
        if (before.used > after.used &&
            static_cast<double>(before.used - after.used) > CLEANUP_FALL * static_cast<double>(after.size))
            break;
        --start;
    }
    return start;
}

namespace {

// Times and used bytes as doubles once. The times are whole seconds far below 2^53, so
// their differences are exact in either form.
void as_doubles(std::span<const HistorySample> samples, std::vector<double>& times, std::vector<double>& bytes) {
    times.resize(samples.size());
    bytes.resize(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        times[k] = static_cast<double>(samples[k].time);
        bytes[k] = static_cast<double>(samples[k].used);
    }
}

}  // namespace

bool slope_quartiles_of_every_pair(std::span<const HistorySample> samples, SlopeQuartiles& out) {
    std::vector<double> times, bytes;
    as_doubles(samples, times, bytes);
    return quartiles_of_every_pair(times, bytes, out.low, out.median, out.high);
}

bool slope_quartiles_by_selection(std::span<const HistorySample> samples, SlopeQuartiles& out) {
    std::vector<double> times, bytes;
    as_doubles(samples, times, bytes);
    SlopeQuartiles found{};
    if (!quartiles_by_selection(samples, times, bytes, found.low, found.median, found.high)) return false;
    out = found;
    return true;
}

bool slope_quartiles(std::span<const HistorySample> samples, SlopeQuartiles& out) {
    std::vector<double> times, bytes;
    as_doubles(samples, times, bytes);
    SlopeQuartiles found{};
    if (!quartiles_by_selection(samples, times, bytes, found.low, found.median, found.high) &&
        !quartiles_of_every_pair(times, bytes, found.low, found.median, found.high))
        return false;
    out = found;
    return true;
}

Trend fit_trend(std::span<const HistorySample> all) {
    Trend trend;
    if (all.empty()) return trend;
    const std::span<const HistorySample> window = all.subspan(trend_window_start(all));
    trend.samples = window.size();
    trend.since = window.front().time;
    trend.newest = window.back().time;
    if (window.size() < TREND_MIN_SAMPLES || trend.newest - trend.since < TREND_MIN_SECONDS) return trend;

    std::vector<HistorySample> used;
    if (window.size() > TREND_THIN_ABOVE) {
        for (const HistorySample& s : window) {
            if (!used.empty() && hour_of(used.back().time) == hour_of(s.time))
                used.back() = s;
            else
                used.push_back(s);
        }
    } else {
        used.assign(window.begin(), window.end());
    }

    SlopeQuartiles slopes{};
    if (!slope_quartiles(used, slopes)) return trend;
    trend.low = slopes.low;
    trend.bytes_per_day = slopes.median;
    trend.high = slopes.high;
    if (!(trend.bytes_per_day > 0)) {
        trend.answer = TrendAnswer::not_filling;
        return trend;
    }
    trend.answer = TrendAnswer::filling;
    const double avail = static_cast<double>(window.back().avail);
    trend.days_to_full = avail / trend.bytes_per_day;
    trend.days_low = avail / trend.high;
    trend.days_high = trend.low > 0 ? avail / trend.low : std::numeric_limits<double>::infinity();
    return trend;
}

void growth_text(const Trend& trend, char* out, std::size_t size) {
    if (size == 0) return;
    if (trend.answer == TrendAnswer::not_enough_history) {
        std::snprintf(out, size, "Growth unknown");
        return;
    }
    static constexpr const char* UNITS[] = {"B", "kB", "MB", "GB", "TB", "PB"};
    double reference = std::fabs(trend.bytes_per_day);
    if (reference == 0) reference = std::max(std::fabs(trend.low), std::fabs(trend.high));
    int unit = 0;
    double scale = 1;
    while (unit + 1 < static_cast<int>(std::size(UNITS)) && reference >= scale * 1000) {
        scale *= 1000;
        ++unit;
    }
    std::snprintf(out, size, "Growth %+.2f %s/day (%.2f to %.2f)", trend.bytes_per_day / scale, UNITS[unit],
                  trend.low / scale, trend.high / scale);
}

void full_in_text(const Trend& trend, char* out, std::size_t size) {
    if (size == 0) return;
    switch (trend.answer) {
        case TrendAnswer::not_enough_history: std::snprintf(out, size, "Not enough history"); return;
        case TrendAnswer::not_filling: std::snprintf(out, size, "Not filling"); return;
        case TrendAnswer::filling: break;
    }
    const long long days = whole_days(trend.days_to_full), low = whole_days(trend.days_low);
    const char* unit = days == 1 ? "day" : "days";
    if (std::isfinite(trend.days_high))
        std::snprintf(out, size, "Full in %lld %s (%lld to %lld)", days, unit, low,
                      static_cast<long long>(whole_days(trend.days_high)));
    else
        std::snprintf(out, size, "Full in %lld %s (%lld or more)", days, unit, low);
}

std::int64_t whole_days(double days) {
    if (!(days >= 0)) return 0;
    if (days >= 1e15) return static_cast<std::int64_t>(1e15);
    return static_cast<std::int64_t>(std::floor(days * (1 + 1e-12)));
}

}  // namespace survey
