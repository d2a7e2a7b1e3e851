/*
 * Finds the channel count, sample rate and samples per channel of a WAV or Ogg sound from its
 * container alone. Read chooses a reader by the first four bytes. ReadWav walks the chunks up to
 * the audio data, while ReadOgg takes the format from the first page and the length from the last
 * usable one. Failures pass through Fail, which fills the optional error text and returns nullopt.
 */
#include "audio/AudioFormat.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Builds the value lowest byte first, whatever the host's byte order. The top byte is made
// unsigned before its shift because 0x80 or more would not fit a signed int.
std::uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t U16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::int64_t I64(const unsigned char* p) {
    std::uint64_t v = 0;
    // Starts from the highest byte. Eight 0xFF bytes come out as -1, which ReadOgg treats as no
    // position.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return std::int64_t(v);
}

std::optional<AudioFormat> Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return std::nullopt;
}

std::optional<AudioFormat> ReadWav(std::span<const unsigned char> b, std::string* error) {
    if (b.size() < 12 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return Fail(error, "not a WAVE file");
    AudioFormat f;
    f.container = AudioFormat::Container::Wav;
    int blockAlign = 0;
    bool haveFmt = false;
    std::size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const unsigned char* h = b.data() + pos;
        std::uint32_t size = U32(h + 4);
        std::size_t body = pos + 8;
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (size < 16 || body + 16 > b.size()) return Fail(error, "truncated WAVE format chunk");
            f.channels = U16(b.data() + body + 2);
            f.frequency = int(U32(b.data() + body + 4));
            blockAlign = U16(b.data() + body + 12);
            haveFmt = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            // The format must come first, since the sample count is the data size divided by its
            // block size, which the next check keeps from being zero.
            if (!haveFmt) return Fail(error, "WAVE data before its format");
            if (blockAlign <= 0 || f.channels <= 0 || f.frequency <= 0) return Fail(error, "bad WAVE format");
            // A data chunk cut short (or with an unknown size) counts what is present.
            std::size_t avail = b.size() - body;
            std::size_t bytes = size == 0xFFFFFFFFu || size > avail ? avail : size;
            // One block holds one sample for every channel. For 16-bit stereo a block is 4 bytes,
            // so 176400 bytes are 44100 samples per channel, one second at 44100 Hz.
            f.samples = std::int64_t(bytes / std::size_t(blockAlign));
            return f;
        }
        // Chunks are padded to an even length: a size of 5 takes up 6 bytes, and without the extra
        // byte the next header would be read one byte early.
        pos = body + size + (size & 1);
    }
    return Fail(error, "WAVE file without data");
}

// Header of the Ogg page at `pos`, or false.
bool OggPage(std::span<const unsigned char> b, std::size_t pos, std::size_t& bodyStart, std::size_t& pageEnd,
             std::int64_t& granule) {
    // The fixed part of a page header is 27 bytes, and its last byte counts the entries of the
    // segment table that follows.
    if (pos + 27 > b.size() || std::memcmp(b.data() + pos, "OggS", 4) != 0) return false;
    int segments = b[pos + 26];
    if (pos + 27 + segments > b.size()) return false;
    std::size_t bodyLen = 0;
    // The table's entries add up to the body length: 255, 255 and 40 make 550 bytes.
    for (int i = 0; i < segments; ++i) bodyLen += b[pos + 27 + i];
    granule = I64(b.data() + pos + 6);
    bodyStart = pos + 27 + segments;
    pageEnd = bodyStart + bodyLen;
    return pageEnd <= b.size();
}

std::optional<AudioFormat> ReadOgg(std::span<const unsigned char> b, std::string* error) {
    std::size_t body = 0, end = 0;
    std::int64_t granule = 0;
    if (!OggPage(b, 0, body, end, granule)) return Fail(error, "truncated Ogg page");
    AudioFormat f;
    f.container = AudioFormat::Container::Ogg;
    std::int64_t preSkip = 0;
    const unsigned char* p = b.data() + body;
    std::size_t len = end - body;
    // The minimum lengths cover the fields read below: the Vorbis rate, for example, ends at byte
    // 16.
    if (len >= 16 && p[0] == 1 && std::memcmp(p + 1, "vorbis", 6) == 0) {
        f.channels = p[11];
        f.frequency = int(U32(p + 12));
    } else if (len >= 19 && std::memcmp(p, "OpusHead", 8) == 0) {
        f.channels = p[9];
        preSkip = U16(p + 10);
        f.frequency = 48000; // Opus positions count 48 kHz samples whatever the input rate
    } else {
        return Fail(error, "Ogg stream is neither Vorbis nor Opus");
    }
    if (f.channels <= 0 || f.frequency <= 0) return Fail(error, "bad Ogg stream header");
    // The last page's granule position is the stream's sample count.
    std::int64_t last = -1;
    // Searches backwards from the last place where a page header fits. Pages with a negative
    // position are passed over, since no packet ends in them. The loop ends by the test at 0
    // because pos is unsigned and would wrap around.
    for (std::size_t pos = b.size() >= 27 ? b.size() - 27 : 0;; --pos) {
        std::size_t bs = 0, pe = 0;
        std::int64_t g = 0;
        if (b[pos] == 'O' && OggPage(b, pos, bs, pe, g) && g >= 0) {
            last = g;
            break;
        }
        if (pos == 0) break;
    }
    if (last < 0) return Fail(error, "Ogg stream without a sample position");
    // Opus counts its lead-in samples in the position: 48312 with a pre-skip of 312 leaves 48000,
    // one second. A position smaller than the pre-skip gives 0, not a negative length.
    f.samples = std::max<std::int64_t>(0, last - preSkip);
    return f;
}

} // namespace

std::optional<AudioFormat> AudioFormat::Read(std::span<const unsigned char> bytes, std::string* error) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) return ReadWav(bytes, error);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return ReadOgg(bytes, error);
    return Fail(error, "not a WAV or Ogg sound");
}

} // namespace engine
