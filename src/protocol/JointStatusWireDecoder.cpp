#include "protocol/JointStatusWireDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace verivovarov7::detail {

namespace {

using movri_robot_namespace::JointStatus;

enum WireType : uint8_t { kVarint = 0, kDelimited = 2, kFixed32 = 5 };

constexpr uint8_t tagOf(unsigned field, WireType type) { return static_cast<uint8_t>(field << 3 | type); }

// Replies are a few hundred bytes; far longer ones are left to the message
// classes, whose size checks near 2 GiB this reader need not copy.
constexpr size_t kMaxPlainLength = 1u << 20;

// Bytes read front to back; a read that would run past the end fails.
class Cursor {
public:
    Cursor() = default;
    Cursor(const uint8_t* begin, const uint8_t* end) : m_at(begin), m_end(end) {}

    bool atEnd() const { return m_at == m_end; }

    // A tag of one byte (field numbers up to 15); a longer one is not plain.
    bool tag(uint8_t& out) {
        if (m_at == m_end || *m_at >= 0x80) {
            return false;
        }
        out = *m_at++;
        return true;
    }

    // Consumes the next byte when it is the one-byte tag `tag`.
    bool tagIs(uint8_t tag) {
        if (m_at == m_end || *m_at != tag) {
            return false;
        }
        ++m_at;
        return true;
    }

    // A varint of at most ten bytes keeping its low 32 bits, as the message
    // classes read int32 and uint32 fields (a negative int32 takes ten bytes).
    bool varint32(uint32_t& out) {
        if (m_at != m_end && *m_at < 0x80) {  // most values fit in one byte
            out = *m_at++;
            return true;
        }
        uint32_t value = 0;
        for (unsigned i = 0; i < 10 && m_at != m_end; ++i) {
            const uint8_t byte = *m_at++;
            if (i < 5) {
                value |= static_cast<uint32_t>(byte & 0x7f) << (7 * i);
            }
            if (byte < 0x80) {
                out = value;
                return true;
            }
        }
        return false;
    }

    bool fixed32(uint32_t& out) {
        if (m_end - m_at < 4) {
            return false;
        }
        out = static_cast<uint32_t>(m_at[0]) | static_cast<uint32_t>(m_at[1]) << 8 |
              static_cast<uint32_t>(m_at[2]) << 16 | static_cast<uint32_t>(m_at[3]) << 24;
        m_at += 4;
        return true;
    }

    // The bytes of a length-delimited field: a size of at most five bytes
    // (as the message classes read it) that fits in what is left.
    bool delimited(Cursor& inner) {
        uint64_t size = 0;
        for (unsigned i = 0;; ++i) {
            if (i == 5 || m_at == m_end) {
                return false;
            }
            const uint8_t byte = *m_at++;
            size |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
            if (byte < 0x80) {
                break;
            }
        }
        if (size > static_cast<uint64_t>(m_end - m_at)) {
            return false;
        }
        inner = Cursor(m_at, m_at + size);
        m_at += size;
        return true;
    }

    // True when every byte left is ASCII, the text the message classes take
    // without a word on any build.
    bool allAscii() const {
        for (const uint8_t* p = m_at; p != m_end; ++p) {
            if (*p >= 0x80) {
                return false;
            }
        }
        return true;
    }

private:
    const uint8_t* m_at = nullptr;
    const uint8_t* m_end = nullptr;
};

// ProtoJointStatus: nine required fields, numbered 1 to 9, each with its tag
// and the member it lands in. All but the error number are four-byte members
// that take the wire value's bits as they are (an int32 is its low 32 bits).
struct JointStatusField {
    uint8_t tag;
    size_t offset;
};
constexpr JointStatusField kJointStatusFields[10] = {
    {0, 0},
    {tagOf(1, kVarint), offsetof(JointStatus, jointCurrentI)},
    {tagOf(2, kVarint), offsetof(JointStatus, jointSpeedMoto)},
    {tagOf(3, kFixed32), offsetof(JointStatus, jointPosJ)},
    {tagOf(4, kFixed32), offsetof(JointStatus, jointCurVol)},
    {tagOf(5, kFixed32), offsetof(JointStatus, jointCurTemp)},
    {tagOf(6, kVarint), offsetof(JointStatus, jointTagCurrentI)},
    {tagOf(7, kFixed32), offsetof(JointStatus, jointTagSpeedMoto)},
    {tagOf(8, kFixed32), offsetof(JointStatus, jointTagPosJ)},
    {tagOf(9, kVarint), offsetof(JointStatus, jointErrorNum)},
};
constexpr unsigned kErrorNumField = 9;
constexpr unsigned kAllJointStatusFields = 0x3feu;
static_assert(sizeof(JointStatus::jointCurrentI) == 4 && sizeof(JointStatus::jointSpeedMoto) == 4 &&
                  sizeof(JointStatus::jointPosJ) == 4 && sizeof(JointStatus::jointCurVol) == 4 &&
                  sizeof(JointStatus::jointCurTemp) == 4 && sizeof(JointStatus::jointTagCurrentI) == 4 &&
                  sizeof(JointStatus::jointTagSpeedMoto) == 4 && sizeof(JointStatus::jointTagPosJ) == 4,
              "fields 1 to 8 are copied as four bytes");

void store(JointStatus& out, unsigned field, uint32_t value) {
    if (field == kErrorNumField) {
        out.jointErrorNum = static_cast<uint16_t>(value);  // the record keeps the low 16 bits
    } else {
        std::memcpy(reinterpret_cast<unsigned char*>(&out) + kJointStatusFields[field].offset, &value, sizeof(value));
    }
}

// Field `Field` when it comes next with its tag.
template <unsigned Field>
bool readNext(Cursor& in, JointStatus& out) {
    constexpr uint8_t kTag = kJointStatusFields[Field].tag;
    uint32_t value = 0;
    if (!in.tagIs(kTag)) {
        return false;
    }
    if constexpr ((kTag & 7) == kVarint) {
        if (!in.varint32(value)) {
            return false;
        }
    } else {
        if (!in.fixed32(value)) {
            return false;
        }
    }
    store(out, Field, value);
    return true;
}

// Fields 1 to 9 once each in that order, as encoders write them, read with
// no look-up per field. False for any other layout.
template <unsigned... Fields>
bool readJointStatusInOrder(Cursor in, JointStatus& out, std::integer_sequence<unsigned, Fields...>) {
    return (readNext<Fields>(in, out) && ...) && in.atEnd();
}

// Any layout; a repeated field's last value counts, as with the message classes.
bool readJointStatus(Cursor in, JointStatus& out) {
    if (readJointStatusInOrder(in, out, std::integer_sequence<unsigned, 1, 2, 3, 4, 5, 6, 7, 8, 9>{})) {
        return true;
    }
    unsigned seen = 0;
    while (!in.atEnd()) {
        uint8_t tag = 0;
        uint32_t value = 0;
        if (!in.tag(tag)) {
            return false;
        }
        const unsigned field = tag >> 3;
        if (field < 1 || field > 9 || tag != kJointStatusFields[field].tag) {
            return false;
        }
        if (!((tag & 7) == kVarint ? in.varint32(value) : in.fixed32(value))) {
            return false;
        }
        store(out, field, value);
        seen |= 1u << field;
    }
    return seen == kAllJointStatusFields;
}

// RobotCommonResponse: required errorCode (1) and errorMsg (2).
bool readStatusEntry(Cursor in, int& errorCode) {
    bool hasCode = false;
    bool hasText = false;
    while (!in.atEnd()) {
        uint8_t tag = 0;
        if (!in.tag(tag)) {
            return false;
        }
        if (tag == tagOf(1, kVarint)) {
            uint32_t code = 0;
            if (!in.varint32(code)) {
                return false;
            }
            errorCode = static_cast<int32_t>(code);
            hasCode = true;
        } else if (tag == tagOf(2, kDelimited)) {
            Cursor text;
            if (!in.delimited(text) || !text.allAscii()) {
                return false;
            }
            hasText = true;
        } else {
            return false;
        }
    }
    return hasCode && hasText;
}

}  // namespace

bool JointStatusWireDecoder::decode(const void* data, size_t length, int keep, Reply& reply) {
    reply.entries = 0;
    reply.kept = 0;
    reply.hasStatus = false;
    reply.errorCode = 0;
    if (data == nullptr || length > kMaxPlainLength) {
        return false;
    }
    const auto* begin = static_cast<const uint8_t*>(data);
    Cursor in(begin, begin + length);
    bool hasJointCount = false;
    while (!in.atEnd()) {
        uint8_t tag = 0;
        Cursor entry;
        if (!in.tag(tag)) {
            return false;
        }
        if (tag == tagOf(1, kVarint)) {  // jointCount: required, not otherwise used
            uint32_t count = 0;
            if (!in.varint32(count)) {
                return false;
            }
            hasJointCount = true;
        } else if (tag == tagOf(2, kDelimited)) {
            const bool keepIt = reply.entries < keep;
            if (keepIt && reply.entries >= kMaxKept) {
                return false;
            }
            JointStatus unkept;
            if (!in.delimited(entry) || !readJointStatus(entry, keepIt ? reply.status[reply.entries] : unkept)) {
                return false;
            }
            reply.kept += keepIt ? 1 : 0;
            ++reply.entries;
        } else if (tag == tagOf(3, kDelimited)) {
            int errorCode = 0;
            if (!in.delimited(entry) || !readStatusEntry(entry, errorCode)) {
                return false;
            }
            if (!reply.hasStatus) {
                reply.hasStatus = true;
                reply.errorCode = errorCode;
            }
        } else {
            return false;
        }
    }
    return hasJointCount;
}

}  // namespace verivovarov7::detail
