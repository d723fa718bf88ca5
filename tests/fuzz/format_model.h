// The formats that tuplefold reads and writes, read here from their published
// statements and apart from the library's readers, so that the fuzzers can
// check what those readers accepted and what the program wrote, and that
// they took what they must. The readings are lenient where the readers may
// choose (what matters is what they make of input that they accept); the
// statements of well-formed input are strict, so that a reader must take
// all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An image's header: PAM (P7), or PGM or PPM, raw (P5, P6) or plain (P2,
// P3).
struct ImageModel {
    bool found = false;  // a whole header of one of those formats
    char magic = 0;      // the digit after P
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 0;
    std::uint64_t maxval = 0;
    std::string tupletype;        // PAM: the TUPLTYPE values joined by single spaces
    std::size_t rasterStart = 0;  // the raster's first byte
    bool plain = false;           // the samples are decimal text (P2, P3)
};

// The header at the start of bytes.
ImageModel readImageModel(const std::string& bytes);

// Whether the bytes are an image that a reader must take whole: a PAM whose
// first line is P7, or a PGM or PPM, raw or plain, with the header's
// values in the ranges that the formats give and that a header record holds
// (width to 2^32 - 1, height to 2^31 - 1, depth to 2^32 - 1, maxval 1 to
// 65535); a PAM's lines ended by line feeds alone, of printable ASCII and
// spaces, at most 512 bytes but for comments, its tuple type at most 255
// characters; a PGM's or PPM's numbers separated by white space and comments, the maxval
// ended by one white space character; and every sample of the raster there,
// none above the maxval, a plain one's ended by white space or the end.
bool wellFormedImage(const std::string& bytes);

// The raster's samples as far as the bytes hold them, at most `limit`: from
// a raw raster one or two bytes each (most significant first), from a plain
// one the decimal numbers between white space, each capped at 65536; a
// plain raster's first character that is no part of a number ends them.
std::vector<std::uint32_t> imageModelSamples(const ImageModel& image, const std::string& bytes, std::size_t limit);

// A .cube file's table: its LUT_3D_SIZE and the three numbers of each data
// line, each as the C library's correctly rounded parser reads its text.
struct CubeModel {
    std::uint64_t size = 0;      // LUT_3D_SIZE, before the first data line; 0 for none
    std::vector<double> values;  // red, green, blue of each data line, in order, to the first that is not three numbers
    bool whole = false;          // every line after the keywords a data line of three numbers
};

CubeModel readCubeModel(const std::string& bytes);

// Whether the text is a .cube that tuplefold must take: lines of printable
// ASCII ended by line feeds (a carriage return before one), '#' starting a
// comment, blank lines anywhere; first the keywords, each at most once,
// TITLE with any text, LUT_3D_SIZE with 2 to 256 in digits, DOMAIN_MIN
// 0 0 0, DOMAIN_MAX 1 1 1 and LUT_3D_INPUT_RANGE 0 1 (as numbers); then
// exactly size^3 data lines of three decimal numbers (an optional sign,
// digits with an optional point, an optional exponent), none beyond 1e9.
bool wellFormedCube(const std::string& bytes);

// The millionths of the smallest six-decimal number whose value, as a
// correct parser reads its text, is not below v.
std::int64_t ceilingMillionths(double v);
