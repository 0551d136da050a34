#pragma once

#include "buschannel.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace qndt {

// When and where a captured frame was heard.
struct RxMeta {
    std::uint64_t seq = 0;       // 1 for the first frame completed; 0: slot never written
    std::int64_t startMs = 0;    // clock time of the frame's first character
    std::int64_t gapMs = -1;     // since the first character of the frame before; -1: none heard
    BusChannel bus = BusChannel::Blue;
    std::int64_t droppedChars = 0;  // characters past the length cap, not kept
};

struct RxRecord {
    QByteArray text;
    RxMeta meta;
};

// Frames heard in capture mode, kept for the whole run so a monitor opened
// again first shows what was captured before.
class RxCapture {
public:
    static constexpr int RingSlots = 50;
    // A line with no "[" (noise, a wrong baud rate) must not grow a frame
    // without limit: its first characters are kept, the rest counted and dropped.
    static constexpr int MaxFrameChars = 401;
    static constexpr std::size_t HistoryFrames = 100000;

    // One receive event's worth of text (normally a single character), heard
    // at clock time nowMs on the bus DTR selected.
    void take(const QByteArray& text, std::int64_t nowMs = 0, BusChannel bus = BusChannel::Blue)
    {
        if (!text.isEmpty())
            busSelected(bus);
        if (text == "[") {
            // Only the very first "[" stores the empty text before it; after a
            // frame ended at a bus switch there is nothing to store.
            if (started_ || completed_ == 0) {
                if (!started_)
                    startFrame(nowMs, bus, false);  // nothing came before the first "["
                endFrame();
            }
            RxFrame = "[";
            startFrame(nowMs, bus, true);
        } else if (!text.isEmpty()) {
            if (!started_)
                startFrame(nowMs, bus, true);
            const qsizetype room = MaxFrameChars - RxFrame.size();
            RxFrame += text.left(room);
            if (text.size() > room)
                pending_.droppedChars += text.size() - room;
        }
    }

    // Nothing heard on one bus is joined to what follows on the other: a
    // frame in progress on another bus is complete as it stands (cut, if
    // its "]" had not come), and the next character starts a new one.
    void busSelected(BusChannel bus)
    {
        if (!started_ || bus == pending_.bus)
            return;
        endFrame();
        RxFrame.clear();
        started_ = false;
    }

    // Every frame begun from now on is kept for saving, up to HistoryFrames;
    // a frame already in progress was partly heard before, so it is not.
    void beginHistory()
    {
        history_.clear();
        keepHistory_ = true;
        historyFromSeq_ = completed_ + (started_ ? 2 : 1);
    }
    void endHistory()
    {
        keepHistory_ = false;
        history_.clear();
        history_.shrink_to_fit();
    }
    const std::deque<RxRecord>& history() const { return history_; }
    // Whether record belongs in the history: begun since it began, and a
    // frame (not the empty text the very first "[" stores).
    bool inHistory(const RxRecord& record) const
    {
        return keepHistory_ && record.meta.seq >= historyFromSeq_ && !record.text.isEmpty();
    }

    // Called once for every frame as it completes, after the ring holds it.
    std::function<void(const RxRecord&)> onFrame;

    // Wall time (ms since the epoch, UTC) of clock time 0, so frame times can
    // be read as times of day.
    std::int64_t wallAnchorMs = 0;

    QByteArray RxFrame;
    std::array<QByteArray, RingSlots + 1> RxRing {};  // slot 50 is never written
    std::int16_t RxIndex = 0;
    std::array<RxMeta, RingSlots + 1> RxMetaRing {};  // beside each slot of RxRing

private:
    // heard: a character began the frame (the empty entry before a first "["
    // has none, so it sets no gap).
    void startFrame(std::int64_t nowMs, BusChannel bus, bool heard)
    {
        pending_ = RxMeta {};
        pending_.startMs = nowMs;
        pending_.bus = bus;
        if (heard) {
            if (lastStartMs_)
                pending_.gapMs = nowMs - *lastStartMs_;
            lastStartMs_ = nowMs;
        }
        started_ = true;
    }
    // The frame in progress goes into the next slot of the ring.
    void endFrame()
    {
        RxIndex = static_cast<std::int16_t>((RxIndex + 1) % RingSlots);
        RxRing[static_cast<std::size_t>(RxIndex)] = RxFrame;
        pending_.seq = ++completed_;
        RxMetaRing[static_cast<std::size_t>(RxIndex)] = pending_;
        const RxRecord record {RxFrame, pending_};
        if (inHistory(record)) {
            if (history_.size() >= HistoryFrames)
                history_.pop_front();
            history_.push_back(record);
        }
        if (onFrame)
            onFrame(record);
    }

    RxMeta pending_;  // of RxFrame
    bool started_ = false;
    std::optional<std::int64_t> lastStartMs_;
    std::uint64_t completed_ = 0;
    bool keepHistory_ = false;
    std::uint64_t historyFromSeq_ = 1;
    std::deque<RxRecord> history_;
};

} // namespace qndt
