#include "fold/fold_shape.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// The largest r with r * r <= n.
std::uint64_t integerRoot(std::uint64_t n) {
    auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    // The double's root may be off by one either way for large n.
    while (root > 0 && (root > UINT32_MAX || root * root > n))
        --root;
    while (root + 1 <= UINT32_MAX && (root + 1) * (root + 1) <= n)
        ++root;
    return root;
}

struct PrimePower {
    std::uint64_t prime;
    unsigned exponent;
};

// Adds the prime factors of n to the list, each prime once with its
// exponent.
void addPrimeFactors(std::uint64_t n, std::vector<PrimePower>* factors) {
    const auto add = [factors](std::uint64_t prime) {
        for (PrimePower& known : *factors)
            if (known.prime == prime) {
                ++known.exponent;
                return;
            }
        factors->push_back({prime, 1});
    };
    for (std::uint64_t divisor = 2; divisor * divisor <= n; divisor += divisor == 2 ? 1 : 2)
        while (n % divisor == 0) {
            add(divisor);
            n /= divisor;
        }
    if (n > 1)
        add(n);
}

// The largest divisor at most `limit` among the products of `divisor` and
// the prime powers from factors[next] on.
std::uint64_t largestDivisorUpTo(const std::vector<PrimePower>& factors, std::size_t next, std::uint64_t divisor,
                                 std::uint64_t limit) {
    if (next == factors.size())
        return divisor;
    std::uint64_t best = 0;
    for (unsigned exponent = 0; exponent <= factors[next].exponent; ++exponent) {
        const std::uint64_t found = largestDivisorUpTo(factors, next + 1, divisor, limit);
        best = found > best ? found : best;
        if (divisor > limit / factors[next].prime)
            break;
        divisor *= factors[next].prime;
    }
    return best;
}

}  // namespace

FoldShape foldShape(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t tuples = static_cast<std::uint64_t>(width) * height;
    const std::uint64_t root = integerRoot(tuples);
    if (root * root == tuples)
        return {root, root};
    if (tuples % 2 == 0) {
        const std::uint64_t half = integerRoot(tuples / 2);
        if (2 * half * half == tuples)
            return {2 * half, half};
    }
    std::vector<PrimePower> factors;
    addPrimeFactors(width, &factors);
    addPrimeFactors(height, &factors);
    const std::uint64_t rows = largestDivisorUpTo(factors, 0, 1, root);
    return {tuples / rows, rows};
}
