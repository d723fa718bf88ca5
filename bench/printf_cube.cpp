// The plain way to write a .cube: tuplegen's row of depth 3 (maxval at most
// 255) read from standard input, and for each tuple a printf of its red,
// green and blue (planes 2, 1, 0) over the maxval with "%.6f". The yardstick
// that bench/run times tuplefold -cube against, line for line; it writes
// the same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main() {
    char line[256];
    unsigned long width = 0, height = 0, depth = 0, maxval = 0;
    while (std::fgets(line, sizeof line, stdin) != nullptr && std::strcmp(line, "ENDHDR\n") != 0) {
        std::sscanf(line, "WIDTH %lu", &width);
        std::sscanf(line, "HEIGHT %lu", &height);
        std::sscanf(line, "DEPTH %lu", &depth);
        std::sscanf(line, "MAXVAL %lu", &maxval);
    }
    if (depth != 3 || maxval == 0 || maxval > 255 || height != 1) {
        std::fprintf(stderr, "printf_cube: takes tuplegen's row of depth 3, maxval up to 255\n");
        return 1;
    }
    std::printf("LUT_3D_SIZE %lu\n", maxval + 1);
    std::vector<unsigned char> block(3 * 65536);
    const double scale = static_cast<double>(maxval);
    for (unsigned long left = width; left > 0;) {
        const std::size_t count = left < 65536 ? left : 65536;
        if (std::fread(block.data(), 3, count, stdin) != count)
            return 1;
        for (std::size_t i = 0; i < count; ++i)
            std::printf("%.6f %.6f %.6f\n", block[3 * i + 2] / scale, block[3 * i + 1] / scale, block[3 * i] / scale);
        left -= count;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
