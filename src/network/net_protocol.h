// The words and sizes of the engine's socket protocol: framed data packets,
// the connect greeting, login and answer. The runner and the tests' own peer
// read them from here, so both sides always agree.
#pragma once

#include <cstdint>

namespace NetProtocol {

// Data packet header: magic, header size, payload length (little-endian words).
constexpr uint32_t kPacketMagic = 0xDEADC0DEu;
constexpr uint32_t kPacketHeaderSize = 12;
// The debugger's request header: magic and the word 44; its third word is the whole size.
constexpr uint32_t kDebugMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugHeaderWord = 44;

// The server's greeting at accept (text and its NUL) and its refusal when full (no NUL).
constexpr char kGreeting[] = "VN:Brisal-Connect";
constexpr int32_t kGreetingSize = 18;
constexpr char kRefusal[] = "VN:BYE";
constexpr int32_t kRefusalSize = 6;

// The client's 16-byte login: word 1, word 2, 16, 0.
constexpr uint32_t kLoginWord1 = 0x474C4E56u;  // "VNLG"
constexpr uint32_t kLoginWord2 = 0x00010003u;
constexpr int32_t kLoginSize = 16;
// The server's 12-byte answer: word 1, word 2, 12.
constexpr uint32_t kAnswerWord1 = 0x4B4F4E56u;  // "VNOK"
constexpr uint32_t kAnswerWord2 = 0x00010003u;
constexpr int32_t kAnswerSize = 12;

// Reliable datagrams: CRC, kind, sequence; the header size of each kind.
constexpr uint8_t kRelyPlain = 0;
constexpr uint8_t kRelyReliable = 1;
constexpr uint8_t kRelyAcks = 2;
constexpr int32_t kRelyPlainHeader = 8;
constexpr int32_t kRelyHeader = 12;

inline void PutWord(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
  at[2] = uint8_t(value >> 16);
  at[3] = uint8_t(value >> 24);
}
inline uint32_t GetWord(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

}  // namespace NetProtocol
