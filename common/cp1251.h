// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The VellNorda developers
// Windows-1251 texts. The driver's own texts are written in readable UTF-8 and turned into
// cp1251 bytes at compile time ("Ошибка"_cp); a character cp1251 cannot hold stops the build.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vn::cp1251 {

// Unicode code points of the bytes 0x80..0xBF (0 = no character); 0xC0..0xFF are U+0410..U+044F.
inline constexpr char32_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// The byte for a code point, or -1 when cp1251 has none.
constexpr int FromCodePoint(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
  for (int i = 0; i < 64; ++i)
    if (kHighHalf[i] == cp) return 0x80 + i;
  return -1;
}

constexpr char32_t ToCodePoint(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kHighHalf[b - 0x80];
}

// Decodes one UTF-8 sequence at s[i]; advances i. Malformed input gives 0xFFFD.
constexpr char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t cp = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return 0xFFFD;
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

// Runtime conversions for hosts and tools; unmappable characters become '?'.
inline std::string FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const int b = FromCodePoint(NextCodePoint(utf8, i));
    out.push_back(static_cast<char>(b < 0 ? '?' : b));
  }
  return out;
}

inline std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (unsigned char b : text) {
    char32_t cp = ToCodePoint(b);
    if (cp == 0) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  constexpr Utf8Literal(const char (&s)[N]) { std::copy_n(s, N, bytes); }
  constexpr std::string_view view() const { return {bytes, N - 1}; }
};

// A converted text: NUL-terminated cp1251 bytes with their length.
template <std::size_t N>
struct Text {
  char bytes[N]{};
  std::size_t size = 0;
  constexpr const char* c_str() const { return bytes; }
  constexpr std::string_view view() const { return {bytes, size}; }
  constexpr operator std::string_view() const { return view(); }
  std::string str() const { return std::string(bytes, size); }
};

void UnmappableCharacterInLiteral();  // never defined: reaching it at compile time is the error

template <Utf8Literal S>
consteval auto Convert() {
  Text<sizeof(S.bytes)> out{};
  const std::string_view in = S.view();
  for (std::size_t i = 0; i < in.size();) {
    const int b = FromCodePoint(NextCodePoint(in, i));
    if (b < 0) UnmappableCharacterInLiteral();
    out.bytes[out.size++] = static_cast<char>(b);
  }
  return out;
}

template <Utf8Literal S>
inline constexpr auto kConverted = Convert<S>();

}  // namespace vn::cp1251

namespace vn {
// "текст"_cp: the cp1251 bytes of a UTF-8 literal, made at compile time; static storage.
template <cp1251::Utf8Literal S>
constexpr const auto& operator""_cp() {
  return cp1251::kConverted<S>;
}
}  // namespace vn
