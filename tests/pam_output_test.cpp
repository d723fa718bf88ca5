#include "imagelib/harness.h"
#include "imagelib/image_output.h"
#include "imagelib/imagelib.h"
#include "imagelib/messages.h"
#include "imagelib/sample_encoding.h"
#include "tests/support/captured_fd.h"
#include "tests/support/expected_image.h"
#include "tests/support/observed_exit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

ImageDescription describe(std::FILE* stream, std::uint32_t width, std::uint32_t depth, std::uint32_t maxval,
                          const std::string& tupletype = "") {
    ImageDescription description{};
    description.recordsize = sizeof(description);
    description.filledsize = sizeof(description);
    description.stream = stream;
    description.formatcode = PAM_FORMAT;
    description.height = 1;
    description.width = width;
    description.depth = depth;
    description.maxval = maxval;
    description.samplebits = maxval <= 255 ? 8 : 16;
    std::strncpy(description.tupletype, tupletype.c_str(), sizeof description.tupletype - 1);
    return description;
}

std::string contents(std::FILE* file) {
    std::string bytes;
    std::rewind(file);
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    return bytes;
}

// Writes the header and a row whose samples the caller sets, to a file.
template <typename Fill>
std::string writeImage(const ImageDescription& shape, Fill fill) {
    std::FILE* file = scratchFile();
    ImageDescription description = shape;
    description.stream = file;
    imageOutputReset();
    pm_startmessages("tuplegen", true);
    pnm_writepaminit(&description);
    TupleRow row = pnm_allocpamrow(&description);
    for (std::uint32_t column = 0; column < description.width; ++column)
        for (std::uint32_t plane = 0; plane < description.depth; ++plane)
            row[column][plane] = fill(column, plane);
    pnm_writepamrow(&description, row);
    pm_freerow(row);
    std::string bytes = contents(file);
    std::fclose(file);
    return bytes;
}

TEST(PamOutput, WritesTheHeaderAndEveryTupleOfTheRow) {
    struct Case {
        unsigned depth;
        unsigned maxval;
        std::string tupletype;
    };
    const Case cases[] = {
        {2, 1, ""},
        {3, 2, "RGB"},
        {1, 255, ""},           // every byte value, 10 and 13 included
        {1, 256, "GRAYSCALE"},  // the smallest two-byte maxval
        {1, 65535, ""},
        {2, 300, "two planes"},
        {4, 3, "RGB_ALPHA"},
    };
    for (const Case& c : cases) {
        const auto width = static_cast<std::uint32_t>(expectedWidth(c.depth, c.maxval));
        const std::string bytes = writeImage(describe(nullptr, width, c.depth, c.maxval, c.tupletype),
                                             [&](std::uint32_t column, std::uint32_t plane) {
                                                 return expectedSample(column, plane, c.depth, c.maxval);
                                             });
        EXPECT_EQ(bytes, expectedHeader(c.depth, c.maxval, c.tupletype) + expectedRaster(c.depth, c.maxval))
            << "depth " << c.depth << " maxval " << c.maxval;
    }
}

TEST(PamOutput, WritesTheExactBytesOfTheSmallestImage) {
    const std::string bytes = writeImage(describe(nullptr, 4, 2, 1), [](std::uint32_t column, std::uint32_t plane) {
        return plane == 0 ? column / 2 : column % 2;
    });
    EXPECT_EQ(bytes, std::string("P7\nWIDTH 4\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nENDHDR\n"
                                 "\x00\x00\x00\x01\x01\x00\x01\x01",
                                 52));
}

TEST(PamOutput, CarriesALongestTupleTypeWhole) {
    const std::string type(255, 'T');
    const std::string bytes =
        writeImage(describe(nullptr, 2, 1, 1, type), [](std::uint32_t column, std::uint32_t) { return column; });
    EXPECT_EQ(bytes, expectedHeader(1, 1, type) + std::string("\x00\x01", 2));
}

TEST(PamOutput, TwoByteSamplesCrossBufferBoundariesIntact) {
    // The raster spans several buffers; with one of the two tuple types the
    // header's length is odd and a buffer ends in the middle of a sample.
    const std::uint32_t width = 3 * IMAGE_OUTPUT_BUFFER_SIZE / 4 + 5;
    const auto sample = [](std::uint32_t column, std::uint32_t plane) {
        return (column * 2654435761U + plane * 40503U) % 65536U;
    };
    for (const std::string type : {"X", "XY"}) {
        const std::string bytes = writeImage(describe(nullptr, width, 2, 65535, type), sample);
        // Appended part by part: GCC 12 warns wrongly (-Wrestrict) of the
        // same text as one sum when optimising for 32-bit targets.
        std::string expected = "P7\nWIDTH ";
        expected += std::to_string(width);
        expected += "\nHEIGHT 1\nDEPTH 2\nMAXVAL 65535\nTUPLTYPE ";
        expected += type;
        expected += "\nENDHDR\n";
        for (std::uint32_t column = 0; column < width; ++column)
            for (std::uint32_t plane = 0; plane < 2; ++plane) {
                expected += static_cast<char>(sample(column, plane) >> 8);
                expected += static_cast<char>(sample(column, plane) & 0xFF);
            }
        EXPECT_EQ(bytes, expected) << type;
    }
}

TEST(PamOutput, EncodingsWriteEverySampleAndNoFurther) {
    // Every count up to a few vector steps and its tail, from inputs and
    // outputs at every offset, the samples spread over each encoding's
    // values: one byte is the sample itself, two bytes are sample / 256 and
    // then sample mod 256.
    struct Encoding {
        std::size_t bytes;
        Sample largest;
        void (*encode)(const Sample*, unsigned char*, std::size_t);
    };
    const Encoding encodings[] = {{1, 255, encodeSamples8}, {2, 65535, encodeSamples16}};
    for (const Encoding& encoding : encodings) {
        std::vector<Sample> samples(80 + 3);
        std::uint32_t state = 12345;
        for (Sample& sample : samples) {
            state = state * 1103515245U + 12345U;
            sample = (state >> 8) % (encoding.largest + 1);
        }
        // The edges, where a pack would saturate or a bias carry.
        const Sample edges[] = {0, 1, 127, 128, 255, 256, 32767, 32768, 65534, 65535};
        std::size_t next = 3;
        for (const Sample edge : edges)
            if (edge <= encoding.largest)
                samples[next++] = edge;
        constexpr unsigned char UNTOUCHED = 0xA5;
        for (std::size_t count = 0; count <= 80; ++count) {
            for (std::size_t from = 0; from < 4; ++from) {
                for (std::size_t at = 0; at < 2; ++at) {
                    const Sample* in = samples.data() + from;
                    std::vector<unsigned char> bytes(at + encoding.bytes * count + 16, UNTOUCHED);
                    encoding.encode(in, bytes.data() + at, count);
                    std::vector<unsigned char> expected(bytes.size(), UNTOUCHED);
                    for (std::size_t i = 0; i < count; ++i) {
                        if (encoding.bytes == 1) {
                            expected[at + i] = static_cast<unsigned char>(in[i]);
                        } else {
                            expected[at + 2 * i] = static_cast<unsigned char>(in[i] / 256);
                            expected[at + 2 * i + 1] = static_cast<unsigned char>(in[i] % 256);
                        }
                    }
                    ASSERT_EQ(bytes, expected)
                        << encoding.bytes << " bytes, count " << count << " from " << from << " at " << at;
                }
            }
        }
    }
}

TEST(PamOutput, EncodingsClampSamplesPastTheirTopAlike) {
    // A sample past the encoding's top, which no caller should store, comes
    // out as the top on every platform, in a vector step as in the tail; one
    // of 2^31 or more, a negative number to the vector packs, as 0. Each
    // value in turn at every place of a row of 40 samples otherwise valid.
    struct Past {
        Sample value;
        Sample to8;
        Sample to16;
    };
    const Past pasts[] = {{256, 255, 256},     {257, 255, 257},          {1000, 255, 1000},        {65536, 255, 65535},
                          {65537, 255, 65535}, {0x12345678, 255, 65535}, {0x7FFFFFFF, 255, 65535}, {0x80000000, 0, 0},
                          {0x80000001, 0, 0},  {0x80007FFF, 0, 0},       {0xFFFF0000, 0, 0},       {0xFFFFFFFF, 0, 0}};
    constexpr std::size_t COUNT = 40;
    for (const Past& past : pasts) {
        for (std::size_t place = 0; place < COUNT; ++place) {
            std::vector<Sample> samples(COUNT);
            for (std::size_t i = 0; i < COUNT; ++i)
                samples[i] = static_cast<Sample>(i * 5);
            samples[place] = past.value;
            std::vector<unsigned char> bytes8(COUNT);
            encodeSamples8(samples.data(), bytes8.data(), COUNT);
            std::vector<unsigned char> bytes16(2 * COUNT);
            encodeSamples16(samples.data(), bytes16.data(), COUNT);
            for (std::size_t i = 0; i < COUNT; ++i) {
                const Sample want8 = i == place ? past.to8 : samples[i];
                const Sample want16 = i == place ? past.to16 : samples[i];
                ASSERT_EQ(bytes8[i], want8) << past.value << " at " << place << ", one byte, sample " << i;
                ASSERT_EQ(bytes16[2 * i] * 256 + bytes16[2 * i + 1], want16)
                    << past.value << " at " << place << ", two bytes, sample " << i;
            }
        }
    }
}

TEST(PamOutput, AFailedWriteEndsTheProgramWithTheSystemsReason) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    ImageDescription description = describe(full, 2, 1, 1);
    imageOutputReset();
    pm_startmessages("tuplegen", false);
    CapturedFd errors(STDERR_FILENO);
    int status = -1;
    TupleRow row = pnm_allocpamrow(&description);
    row[0][0] = 0;
    row[1][0] = 1;
    try {
        // The whole image fits the buffer: the failure shows at the flush.
        pnm_writepaminit(&description);
        pnm_writepamrow(&description, row);
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    pm_freerow(row);
    imageOutputReset();
    std::fclose(full);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors.finish(), "tuplegen: Error writing the output: No space left on device\n");
}

TEST(PamOutput, AProgramsOwnStreamKeepsItsOrderAndIsTheOneFinished) {
    // A program of its own writes its image to a stream of its own, one
    // image after another, and may write through stdio to that stream
    // first. pm_finish closes and checks the image's stream, and leaves
    // standard output (here a harness's stream) as it was. The C library
    // tends to give a new stream the address of the one just closed, so a
    // closed stream still taken for the output would pass for the next one
    // and skip the flush of its stdio buffer.
    struct Case {
        const char* what;
        std::string before;  // written through stdio ahead of the image
        bool closeFails;     // the descriptor closed behind the stream's back
        int status;          // pm_finish's result, or 10 + the error exit's
        std::string errors;
    };
    const Case cases[] = {
        {"an image", "", false, 0, ""},
        {"text in the stream's buffer goes first", "# made by prog\n", false, 0, ""},
        {"the image's stream fails to close", "", true, 11, "prog: Error writing the output: Bad file descriptor\n"},
        {"then text first again", "# again\n", false, 0, ""},
    };
    const std::string image = std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nENDHDR\n") + '\x01' + '\x00';
    imageOutputReset();
    pm_startmessages("prog", false);
    for (const Case& c : cases) {
        // Opened in this order, each row's streams take the last row's places.
        std::FILE* standard = scratchFile();
        std::FILE* file = scratchFile();
        ASSERT_NE(standard, nullptr);
        ASSERT_NE(file, nullptr);
        const int standardfd = fileno(standard);
        const int kept = dup(fileno(file));  // to read the file back once closed
        pm_setstandardoutput(standard);
        std::fputs(c.before.c_str(), file);

        const ImageDescription description = describe(file, 2, 1, 1);
        pnm_writepaminit(&description);
        TupleRow row = pnm_allocpamrow(&description);
        row[0][0] = 1;
        row[1][0] = 0;
        pnm_writepamrow(&description, row);
        pm_freerow(row);

        CapturedFd errors(STDERR_FILENO);
        if (c.closeFails)
            close(fileno(file));
        int status = -1;
        try {
            status = pm_finish();
        } catch (const ProgramExit& exit) {
            status = 10 + exit.status;
        }
        pm_flushmessages();
        const std::string reported = errors.finish();
        // Standard output's descriptor is still open: nothing closed it.
        const int probe = dup(standardfd);
        EXPECT_GE(probe, 0) << c.what << ": standard output was closed";
        if (probe >= 0) {
            close(probe);
            std::fclose(standard);
        }
        pm_setstandardoutput(nullptr);

        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(reported, c.errors) << c.what;
        EXPECT_EQ(readWholeFile(kept), c.before + image) << c.what;
    }
    imageOutputReset();
}

}  // namespace
