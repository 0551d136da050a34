#pragma once

#include "simdevices.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qndt::sim {

// Time a run of characters takes on the wire: 10 bits each at 38400 baud.
constexpr std::int64_t wireTimeUs(std::int64_t chars) { return (chars * 10 * 1000000 + 38399) / 38400; }

// Another master on one of the buses: sends its frames in turn, one every
// periodMs, and the devices on that bus answer it.
struct OtherMaster {
    BusChannel bus = BusChannel::Blue;
    int periodMs = 250;
    std::vector<QByteArray> frames;
    bool onlyInCaptureMode = false;  // talks only while the PC listens in capture mode
    bool talking = true;
    std::int64_t nextUs = 0;
    std::size_t nextFrame = 0;
};

// Both buses of an installation with their devices and what is on the wire.
class SimInstallation {
public:
    template <class D, class... Args>
    D& add(Args&&... args)
    {
        auto d = std::make_unique<D>(std::forward<Args>(args)...);
        D& ref = *d;
        devices_.push_back(std::move(d));
        return ref;
    }
    OtherMaster& addMaster(BusChannel bus, int periodMs, std::vector<QByteArray> frames, std::int64_t startUs = 0);

    // Start times of masters are relative to the clock's start; a link on a
    // clock that started long ago moves them to its present.
    void shiftMasters(std::int64_t byUs);

    // A master transmits text on bus from startUs; every device on the bus
    // hears each complete frame and may answer. heardByPc puts the text
    // itself on the wire for the PC to hear (the PC never hears itself).
    void transmit(BusChannel bus, const QByteArray& text, std::int64_t startUs, bool heardByPc);

    // Run the other masters up to nowUs.
    void runMasters(std::int64_t nowUs, bool captureMode);
    // Earliest future event on bus (a character or a master's next frame).
    std::int64_t nextEventUs(BusChannel bus, bool captureMode) const;
    // Remove and return the characters of bus that have arrived by nowUs,
    // each with the time its last bit left the wire.
    std::vector<std::pair<std::int64_t, char>> takeArrived(BusChannel bus, std::int64_t nowUs);

    const std::vector<std::unique_ptr<SimDevice>>& devices() const { return devices_; }
    std::vector<std::unique_ptr<OtherMaster>>& masters() { return masters_; }

private:
    void deliver(BusChannel bus, const QByteArray& frame, std::int64_t endUs);

    std::vector<std::unique_ptr<SimDevice>> devices_;
    std::vector<std::unique_ptr<OtherMaster>> masters_;
    std::array<std::multimap<std::int64_t, char>, 2> wire_;  // arrival time -> character
    std::array<QByteArray, 2> assembling_;                   // frame being sent by a master
};

} // namespace qndt::sim
