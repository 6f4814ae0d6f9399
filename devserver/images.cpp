#include "images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace twk::dev {

namespace {

// Bits packed from the least significant end of each byte, as deflate and
// WebP lossless store them. Huffman codes go in from their first (most
// significant) bit, which is why putCode reverses them.
class LsbBits {
 public:
  void put(uint32_t value, int n) {
    uint64_t mask = n >= 32 ? 0xffffffffull : ((1ull << n) - 1);
    acc_ |= (uint64_t(value) & mask) << used_;
    used_ += n;
    while (used_ >= 8) {
      out_ += char(acc_ & 0xff);
      acc_ >>= 8;
      used_ -= 8;
    }
  }
  void putCode(uint32_t code, int len) {
    uint32_t rev = 0;
    for (int i = 0; i < len; ++i) rev |= ((code >> i) & 1u) << (len - 1 - i);
    put(rev, len);
  }
  std::string finish() {
    if (used_ > 0) put(0, 8 - used_);
    return std::move(out_);
  }

 private:
  uint64_t acc_ = 0;
  int used_ = 0;
  std::string out_;
};

void putBe32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xff);
}
void putLe32(std::string& out, uint32_t v) {
  for (int s = 0; s <= 24; s += 8) out += char((v >> s) & 0xff);
}
void putBe16(std::string& out, int v) {
  out += char((v >> 8) & 0xff);
  out += char(v & 0xff);
}

// ---- deflate with the fixed Huffman codes (RFC 1951, 3.2.6) ----

const int lenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int lenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int distBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                          193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void putLiteral(LsbBits& b, int v) {
  if (v < 144) b.putCode(0x30 + v, 8);
  else if (v < 256) b.putCode(0x190 + v - 144, 9);
  else if (v < 280) b.putCode(v - 256, 7);
  else b.putCode(0xc0 + v - 280, 8);
}

void putMatch(LsbBits& b, int len, int dist) {
  int i = 28;
  while (lenBase[i] > len) --i;
  putLiteral(b, 257 + i);
  b.put(len - lenBase[i], lenExtra[i]);
  int j = 29;
  while (distBase[j] > dist) --j;
  b.putCode(j, 5);
  b.put(dist - distBase[j], distExtra[j]);
}

// One final block with fixed codes; matches are found through hash chains
// over three-byte prefixes, a short walk per position being plenty for
// pictures with large even areas.
std::string deflateFixed(const std::string& in) {
  const int n = int(in.size());
  const auto* p = reinterpret_cast<const uint8_t*>(in.data());
  std::vector<int> head(1 << 15, -1), prev(n > 0 ? n : 1, -1);
  auto hashAt = [&](int i) { return ((p[i] << 10) ^ (p[i + 1] << 5) ^ p[i + 2]) & 0x7fff; };
  auto insert = [&](int i) {
    if (i + 3 > n) return;
    int h = hashAt(i);
    prev[i] = head[h];
    head[h] = i;
  };
  LsbBits b;
  b.put(1, 1);  // last block
  b.put(1, 2);  // fixed Huffman codes
  int pos = 0;
  while (pos < n) {
    int bestLen = 0, bestDist = 0;
    if (pos + 3 <= n) {
      int cand = head[hashAt(pos)];
      for (int steps = 0; cand >= 0 && pos - cand <= 32768 && steps < 48; ++steps, cand = prev[cand]) {
        int maxLen = std::min(258, n - pos), len = 0;
        while (len < maxLen && p[cand + len] == p[pos + len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestDist = pos - cand;
          if (len == maxLen) break;
        }
      }
    }
    if (bestLen >= 3) {
      putMatch(b, bestLen, bestDist);
      for (int k = 0; k < bestLen; ++k) insert(pos + k);
      pos += bestLen;
    } else {
      putLiteral(b, p[pos]);
      insert(pos);
      ++pos;
    }
  }
  putLiteral(b, 256);
  return b.finish();
}

uint32_t crc32(const std::string& bytes) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xffffffffu;
  for (unsigned char ch : bytes) c = table[(c ^ ch) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

void pngChunk(std::string& out, const char* type, const std::string& data) {
  putBe32(out, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  putBe32(out, crc32(body));
}

// ---- baseline JPEG ----

// The order in which coefficients are stored: diagonals from the top left,
// alternating direction.
std::array<int, 64> zigzagOrder() {
  std::array<int, 64> z{};
  int i = 0;
  for (int s = 0; s < 15; ++s) {
    for (int k = 0; k <= s; ++k) {
      int row = (s % 2 == 0) ? s - k : k;
      int col = s - row;
      if (row < 8 && col < 8) z[i++] = row * 8 + col;
    }
  }
  return z;
}

const int lumaQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                           14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                           18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                           49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const int chromaQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
                             99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                             99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Bits from the most significant end, with a zero byte stuffed after every
// 0xFF of entropy-coded data.
class JpegBits {
 public:
  explicit JpegBits(std::string& out) : out_(out) {}
  void put(uint32_t v, int len) {
    for (int i = len - 1; i >= 0; --i) {
      acc_ = (acc_ << 1) | ((v >> i) & 1u);
      if (++used_ == 8) {
        out_ += char(acc_);
        if (acc_ == 0xff) out_ += '\0';
        acc_ = 0;
        used_ = 0;
      }
    }
  }
  void flush() {
    while (used_ != 0) put(1, 1);
  }

 private:
  std::string& out_;
  uint32_t acc_ = 0;
  int used_ = 0;
};

int bitLength(int v) {
  v = std::abs(v);
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// The symbols of the one AC table: end of block, sixteen zeros, and every
// (zero run, size) pair of baseline coding. Each gets an eight-bit code and
// each DC size a four-bit code: not the smallest file, but tables that are
// obviously complete and valid.
std::vector<int> acSymbols() {
  std::vector<int> s{0x00, 0xf0};
  for (int run = 0; run < 16; ++run)
    for (int size = 1; size <= 10; ++size) s.push_back((run << 4) | size);
  return s;
}

// ---- painting ----

double channel(uint32_t c, int shift) { return double((c >> shift) & 0xff); }

void blend(double* px, uint32_t c, double a) {
  px[0] += (channel(c, 16) - px[0]) * a;
  px[1] += (channel(c, 8) - px[1]) * a;
  px[2] += (channel(c, 0) - px[2]) * a;
}

}  // namespace

std::string zlibCompress(const std::string& bytes) {
  std::string out = "\x78\x01";
  out += deflateFixed(bytes);
  uint32_t a = 1, b = 0;
  for (unsigned char c : bytes) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  putBe32(out, (b << 16) | a);
  return out;
}

Raster paintScenery(int w, int h, const Scenery& s) {
  Raster r{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
  const double ph1 = (s.seed % 7) * 0.9, ph2 = (s.seed % 5) * 1.3, ph3 = (s.seed % 11) * 0.7;
  // The ridges and the waves' sway depend on the column only.
  std::vector<double> far(w), nearY(w), sway(w);
  for (int x = 0; x < w; ++x) {
    double fx = double(x) / w;
    far[x] = 0.52 + 0.07 * std::sin(fx * 9 + ph1) + 0.035 * std::sin(fx * 23 + ph2);
    nearY[x] = 0.68 + 0.06 * std::sin(fx * 5 + ph3) + 0.025 * std::sin(fx * 17 + ph1);
    sway[x] = std::sin(fx * 40) * 1.5;
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double fy = double(y) / h;
      double px[3] = {channel(s.skyTop, 16), channel(s.skyTop, 8), channel(s.skyTop, 0)};
      blend(px, s.skyLow, std::min(1.0, fy / 0.7));
      double d = std::hypot(x - 0.72 * w, y - 0.3 * h) / h;
      if (d < 0.11) blend(px, s.sun, 1.0);
      else blend(px, s.sun, std::max(0.0, 1.0 - d / 0.4) * 0.35);
      if (fy > far[x]) blend(px, s.farRidge, std::min(1.0, 0.75 + (fy - far[x]) * 2));
      if (fy > nearY[x]) blend(px, s.nearRidge, 1.0);
      if (fy > 0.86) {
        blend(px, s.water, 0.9);
        double wave = std::sin(y * 1.9 + sway[x]);
        if (wave > 0.8) blend(px, s.sun, 0.25);
      }
      uint8_t* out = &r.rgb[(size_t(y) * w + x) * 3];
      for (int c = 0; c < 3; ++c) out[c] = uint8_t(std::lround(std::clamp(px[c], 0.0, 255.0)));
    }
  }
  return r;
}

std::string encodePng(const Raster& r) {
  const size_t stride = size_t(r.w) * 3;
  std::string filtered;
  filtered.reserve((stride + 1) * r.h);
  std::string cand[3];
  for (int y = 0; y < r.h; ++y) {
    const uint8_t* row = &r.rgb[y * stride];
    const uint8_t* up = y > 0 ? &r.rgb[(y - 1) * stride] : nullptr;
    // Filters None, Sub and Up; the row takes the one with the smallest sum
    // of signed residues, the usual heuristic.
    long best = -1;
    int pick = 0;
    for (int f = 0; f < 3; ++f) {
      cand[f].assign(stride, '\0');
      long sum = 0;
      for (size_t i = 0; i < stride; ++i) {
        int left = i >= 3 ? row[i - 3] : 0, above = up ? up[i] : 0;
        int v = f == 0 ? row[i] : f == 1 ? row[i] - left : row[i] - above;
        cand[f][i] = char(uint8_t(v));
        sum += std::abs(int(int8_t(uint8_t(v))));
      }
      if (best < 0 || sum < best) {
        best = sum;
        pick = f;
      }
    }
    filtered += char(pick);
    filtered += cand[pick];
  }
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  putBe32(ihdr, uint32_t(r.w));
  putBe32(ihdr, uint32_t(r.h));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no interlace
  pngChunk(out, "IHDR", ihdr);
  pngChunk(out, "IDAT", zlibCompress(filtered));
  pngChunk(out, "IEND", "");
  return out;
}

std::string encodeJpeg(const Raster& r, int quality) {
  const auto zz = zigzagOrder();
  int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  int quant[2][64];
  for (int i = 0; i < 64; ++i) {
    quant[0][i] = std::clamp((lumaQuant[i] * scale + 50) / 100, 1, 255);
    quant[1][i] = std::clamp((chromaQuant[i] * scale + 50) / 100, 1, 255);
  }
  const auto symbols = acSymbols();
  int acCode[256] = {};
  for (size_t i = 0; i < symbols.size(); ++i) acCode[symbols[i]] = int(i);

  std::string out = "\xff\xd8";
  out += std::string("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  out += "\xff\xdb";
  putBe16(out, 2 + 2 * 65);
  for (int t = 0; t < 2; ++t) {
    out += char(t);
    for (int i = 0; i < 64; ++i) out += char(quant[t][zz[i]]);
  }
  out += "\xff\xc0";
  putBe16(out, 17);
  out += char(8);
  putBe16(out, r.h);
  putBe16(out, r.w);
  out += std::string("\x03\x01\x11\x00\x02\x11\x01\x03\x11\x01", 10);
  out += "\xff\xc4";
  putBe16(out, 2 + 17 + 12 + 17 + int(symbols.size()));
  out += char(0x00);  // DC table 0: twelve codes of length 4
  for (int len = 1; len <= 16; ++len) out += char(len == 4 ? 12 : 0);
  for (int i = 0; i < 12; ++i) out += char(i);
  out += char(0x10);  // AC table 0: all codes of length 8
  for (int len = 1; len <= 16; ++len) out += char(len == 8 ? int(symbols.size()) : 0);
  for (int s : symbols) out += char(s);
  out += "\xff\xda";
  putBe16(out, 12);
  out += std::string("\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00", 10);

  double basis[8][8];
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x)
      basis[u][x] = 0.5 * (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * std::numbers::pi / 16);

  JpegBits bits(out);
  int prevDc[3] = {0, 0, 0};
  for (int by = 0; by < r.h; by += 8) {
    for (int bx = 0; bx < r.w; bx += 8) {
      double comp[3][64];
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // Edge blocks repeat the last row and column of the picture.
          int sx = std::min(bx + x, r.w - 1), sy = std::min(by + y, r.h - 1);
          const uint8_t* p = &r.rgb[(size_t(sy) * r.w + sx) * 3];
          double R = p[0], G = p[1], B = p[2];
          comp[0][y * 8 + x] = 0.299 * R + 0.587 * G + 0.114 * B - 128;
          comp[1][y * 8 + x] = -0.168736 * R - 0.331264 * G + 0.5 * B;
          comp[2][y * 8 + x] = 0.5 * R - 0.418688 * G - 0.081312 * B;
        }
      }
      for (int c = 0; c < 3; ++c) {
        double tmp[64], freq[64];
        for (int y = 0; y < 8; ++y)
          for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += basis[u][x] * comp[c][y * 8 + x];
            tmp[y * 8 + u] = s;
          }
        for (int u = 0; u < 8; ++u)
          for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += basis[v][y] * tmp[y * 8 + u];
            freq[v * 8 + u] = s;
          }
        int coef[64];
        const int* q = quant[c == 0 ? 0 : 1];
        for (int i = 0; i < 64; ++i)
          coef[i] = std::clamp(int(std::lround(freq[zz[i]] / q[zz[i]])), -1023, 1023);

        int diff = coef[0] - prevDc[c];
        prevDc[c] = coef[0];
        int size = bitLength(diff);
        bits.put(uint32_t(size), 4);
        if (size) bits.put(uint32_t(diff < 0 ? diff + (1 << size) - 1 : diff), size);
        int run = 0;
        for (int i = 1; i < 64; ++i) {
          if (coef[i] == 0) {
            ++run;
            continue;
          }
          while (run > 15) {
            bits.put(uint32_t(acCode[0xf0]), 8);
            run -= 16;
          }
          int sz = bitLength(coef[i]);
          bits.put(uint32_t(acCode[(run << 4) | sz]), 8);
          bits.put(uint32_t(coef[i] < 0 ? coef[i] + (1 << sz) - 1 : coef[i]), sz);
          run = 0;
        }
        if (run > 0) bits.put(uint32_t(acCode[0x00]), 8);
      }
    }
  }
  bits.flush();
  out += "\xff\xd9";
  return out;
}

std::string encodeWebpLossless(const Raster& r) {
  // No transforms, no colour cache, one group of prefix codes: green, red
  // and blue each use one complete code of eight-bit lengths (so a symbol's
  // code is its value), alpha and distance a single-symbol code that costs
  // no bits at all. Every pixel is then three literal bytes.
  static const int lengthOrder[19] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  auto eightBitCode = [](LsbBits& b, int alphabet) {
    b.put(0, 1);      // a normal code
    b.put(12 - 4, 4);  // twelve code-length code lengths, up to symbol 8
    for (int i = 0; i < 12; ++i) b.put(lengthOrder[i] == 0 || lengthOrder[i] == 8 ? 1 : 0, 3);
    b.put(0, 1);  // lengths for the whole alphabet follow
    // With lengths 0 and 8 coded in one bit each, 0 as "0" and 8 as "1".
    for (int s = 0; s < alphabet; ++s) b.put(s < 256 ? 1 : 0, 1);
  };
  LsbBits b;
  b.put(uint32_t(r.w - 1), 14);
  b.put(uint32_t(r.h - 1), 14);
  b.put(0, 1);  // no alpha used
  b.put(0, 3);  // version 0
  b.put(0, 1);  // no transform
  b.put(0, 1);  // no colour cache
  b.put(0, 1);  // no meta prefix codes
  eightBitCode(b, 256 + 24);
  eightBitCode(b, 256);
  eightBitCode(b, 256);
  b.put(1, 1);  // alpha: a simple code with the one symbol 255
  b.put(0, 1);
  b.put(1, 1);
  b.put(255, 8);
  b.put(1, 1);  // distance: a simple code with the one symbol 0
  b.put(0, 1);
  b.put(0, 1);
  b.put(0, 1);
  for (size_t i = 0; i < r.rgb.size(); i += 3) {
    b.putCode(r.rgb[i + 1], 8);
    b.putCode(r.rgb[i], 8);
    b.putCode(r.rgb[i + 2], 8);
  }
  std::string data = "\x2f" + b.finish();
  const uint32_t chunkSize = uint32_t(data.size());  // the padding byte is not counted
  if (data.size() % 2) data += '\0';
  std::string out = "RIFF";
  putLe32(out, uint32_t(4 + 8 + data.size()));
  out += "WEBPVP8L";
  putLe32(out, chunkSize);
  out += data;
  return out;
}

}  // namespace twk::dev
