// rs_servo_*: one paced stream per context, kept apart from the context table.
// A stream holds its context, so the facade it drives lives until the stream
// is stopped and released.

#include <map>
#include <memory>
#include <mutex>

#include "capi/RsCall.h"
#include "verivovarov7/ServoStream.h"
#include "verivovarov7/verivovarov7.h"

using namespace verivovarov7::detail;

namespace {

constexpr int kFailed = 10001;

// Held through shared_ptr, so a caller that has found an entry keeps its stream and context alive
// even if the table replaces that entry meanwhile.
struct ServoEntry {
    std::shared_ptr<RsContext> context;  // declared first: released after the stream
    std::unique_ptr<ServoStream> stream;
};

class ServoTable {
public:
    static ServoTable& instance() {
        static ServoTable table;
        return table;
    }
    // Runs at static destruction and stops every stream that is still held with halt set. Nothing
    // in this class erases an entry.
    ~ServoTable() {
        for (auto& entry : m_entries) entry.second->stream->stop(true);
    }

    std::shared_ptr<ServoEntry> find(RSHD rshd) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(rshd);
        return it == m_entries.end() ? nullptr : it->second;
    }
    // The new entry, or null when a stream of `rshd` still runs.
    std::shared_ptr<ServoEntry> replace(RSHD rshd, std::shared_ptr<ServoEntry> entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& slot = m_entries[rshd];
        if (slot && slot->stream->running()) return nullptr;
        slot = std::move(entry);
        return slot;
    }

private:
    std::mutex m_mutex;
    std::map<RSHD, std::shared_ptr<ServoEntry>> m_entries;
};

}  // namespace

int rs_servo_start(RSHD rshd, double rate_hz, int buffered, int target_fill) {
    std::shared_ptr<RsContext> context = rsLookupContext(rshd);
    if (context == nullptr) return RS_ERR_NO_CONTEXT;
    // Written as !(rate_hz > 0.0) so NaN is rejected too. target_fill is checked only in buffered
    // mode.
    if (!(rate_hz > 0.0) || (buffered != 0 && target_fill < 1)) return RS_ERR_INVALID_PARAM;
    ServoStreamOptions options;
    options.rateHz = rate_hz;
    options.mode = buffered != 0 ? ServoMode::Buffered : ServoMode::Follow;
    if (buffered != 0) options.targetFill = target_fill;
    auto entry = std::make_shared<ServoEntry>();
    entry->context = context;
    entry->stream = std::make_unique<ServoStream>(*context->service, options);
    // The stream is built before the check. On a conflict it is dropped without being started.
    if (ServoTable::instance().replace(rshd, entry) == nullptr) return kFailed;
    // The entry is already in the table when start runs. If start fails, the stopped entry stays
    // there, and a later start can replace it.
    return entry->stream->start();
}

int rs_servo_send(RSHD rshd, const double* joints) {
    // withService rejects a destroyed context first, even though the stream still holds it. After
    // that, a stream must exist and be running.
    return rs_call::withService(rshd, {joints}, [&](ServiceInterface&) {
        const std::shared_ptr<ServoEntry> entry = ServoTable::instance().find(rshd);
        if (entry == nullptr || !entry->stream->running()) return kFailed;
        return entry->stream->send(joints);
    });
}

// Also after the context was destroyed: the stream holds it until stopped here.
int rs_servo_stop(RSHD rshd, int halt) {
    // The table is consulted before the context, so a stream is stopped even after its handle is
    // gone.
    const std::shared_ptr<ServoEntry> entry = ServoTable::instance().find(rshd);
    if (entry != nullptr) return entry->stream->stop(halt != 0);
    // With no stream, a live handle yields 0 and an unknown one yields withService's error.
    return rs_call::withService(rshd, [](ServiceInterface&) { return 0; });
}

int rs_servo_get_stats(RSHD rshd, RS_SERVO_STATS* stats) {
    return rs_call::withService(rshd, {stats}, [&](ServiceInterface&) {
        const std::shared_ptr<ServoEntry> entry = ServoTable::instance().find(rshd);
        if (entry == nullptr) return kFailed;
        const ServoStreamStats s = entry->stream->stats();
        stats->periods = s.periods;
        stats->late_periods = s.latePeriods;
        stats->skipped_periods = s.skippedPeriods;
        stats->sent_points = s.sentPoints;
        stats->refused_points = s.refusedPoints;
        stats->underruns = s.underruns;
        stats->buffer_fill = s.bufferFill;
        stats->buffer_capacity = s.bufferCapacity;
        stats->last_error = s.lastError;
        stats->max_lateness = s.maxLateness;
        return 0;
    });
}
