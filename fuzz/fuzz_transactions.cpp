// Every module transaction, station type and configuration included, against
// a simulated installation whose devices have faults and whose buses carry
// whatever bytes the fuzzer puts there, at whatever moments: the reply fields
// change only on a valid reply, and no transaction outlasts its window.
#include "clock.h"
#include "fuzzinput.h"
#include "modQNDT.h"
#include "simlink.h"

#include <QCoreApplication>

using namespace qndt;
using namespace qndt::fuzz;

namespace {

// Snapshot of the module's reply fields. Comparing it whole shows whether a transaction changed
// exactly the fields its reply allows, and nothing else.
struct Fields {
    std::int16_t inputs, level02, level30, relays;
    std::array<std::int16_t, 8> panel;
    bool operator==(const Fields& o) const
    {
        return inputs == o.inputs && level02 == o.level02 && level30 == o.level30 && relays == o.relays &&
               panel == o.panel;
    }
};

Fields fieldsOf(const modQNDT& m) { return {m.PXInputs, m.PXLevel02, m.PXLevel30, m.RlySts, m.PnlRlySts}; }

// Reads the two hex digits at the 1-based position p, as the reply offsets below are counted:
// at(r, 2) reads r[1] and r[2].
std::int16_t at(const QByteArray& r, int p) { return std::int16_t(ref::byteValue(r.mid(p - 1, 2))); }

// Bits 0 to 5 each switch one fault, and bit 6 switches the burst. A Brown-bus device is late by
// lateMs times four (up to 1020), any other by lateMs mod 40 (up to 39).
void setFaults(sim::SimDevice& d, std::uint8_t bits, std::uint8_t lateMs)
{
    d.faults.absent = bits & 1;
    d.faults.mute = bits & 2;
    d.faults.late = bits & 4;
    d.faults.badChecksum = bits & 8;
    d.faults.extraChars = bits & 16;
    d.faults.noise = bits & 32;
    d.burst = bits & 64;
    d.faults.lateMs = d.bus() == BusChannel::Brown ? lateMs * 4 : lateMs % 40;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // A function-local static builds the one application object on the first call, and it lives
    // for the whole run.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    // Every input gets a fresh virtual clock and installation, so no case depends on real time or
    // on an earlier input.
    VirtualClock clock;
    sim::SimInstallation inst;
    auto& g3 = inst.add<sim::SimStation>(1);
    auto& standard = inst.add<sim::SimStation>(0);
    std::vector<sim::SimDevice*> devices {&g3, &standard, &inst.add<sim::SimDimmer>(1), &inst.add<sim::SimMotor>(1),
                                          &inst.add<sim::SimRelayDevice>(1), &inst.add<sim::SimPanel>(1)};
    g3.g3Type = in.byte();
    g3.g3Revision = in.byte();
    standard.standardType = in.byte();
    sim::SimLink link(clock, inst);
    modQNDT mod(link, clock);
    link.open();

    // At most 16 transactions run per input. Each step reads its fault byte, late time, data byte,
    // stray chunks and operation in turn, and the loop stops once the input is used up.
    for (int step = 0; step < 16 && !in.done(); ++step) {
        const std::uint8_t faults = in.byte();
        const std::uint8_t lateMs = in.byte();
        for (sim::SimDevice* d : devices)
            setFaults(*d, faults, lateMs);
        g3.data2 = standard.data2 = in.byte();

        // Bytes on either bus from moments after the request goes out.
        for (int chunks = in.byte() % 4; chunks > 0; --chunks) {
            const auto bus = in.byte() & 1 ? BusChannel::Brown : BusChannel::Blue;
            // Stray bytes land up to 65535 × 20 µs (about 1.3 s) after now, so they can fall
            // before, inside or after a reply window.
            const std::int64_t atUs = clock.nowUs() + std::int64_t(in.word()) * 20;
            inst.transmit(bus, in.bytes(in.byte() % 48), atUs, true);
        }

        const std::uint8_t op = in.byte() % 12;
        // Only nodes 0 to 3 are used.
        const auto node = std::int16_t(in.byte() & 3);
        const bool lostBefore = mod.PortLost();
        const Fields before = fieldsOf(mod);
        const std::int64_t start = clock.nowUs();
        bool ok = false;
        int windowMs = DeviceReplyWindowMs, pauseMs = 0, length = 0;
        // Holds the op-specific rule that a reply must meet when the transaction reports success.
        std::function<bool(const QByteArray&, const Fields&)> valid;
        const auto unchanged = [&before](const Fields& f) { return f == before; };
        switch (op) {
        case 0: {
            ok = mod.QNComPXSts(node, std::int16_t(in.byte()));
            length = 8;
            valid = [&](const QByteArray& r, const Fields& f) {
                Fields expected = before;
                // One reply byte at 4 feeds both inputs and level30, and level02 comes from 2. The
                // checksum sits at 6 of the 8 characters.
                expected.inputs = expected.level30 = at(r, 4);
                expected.level02 = at(r, 2);
                return ref::deviceValid(r, 6) && f == expected;
            };
            break;
        }
        case 1:
            ok = mod.QNComDim(node, std::int16_t(in.byte()), std::int16_t(in.byte()), std::int16_t(in.byte()),
                              std::int16_t(in.byte()));
            length = 12;
            valid = [&](const QByteArray& r, const Fields& f) { return ref::deviceValid(r, 10) && unchanged(f); };
            break;
        case 2:
            ok = mod.QNComMtr(node, in.int32(), in.int32(), in.int32(), in.int32());
            length = 6;
            valid = [&](const QByteArray& r, const Fields& f) { return ref::deviceValid(r, 4) && unchanged(f); };
            break;
        case 3: {
            const auto cmd = std::int16_t(in.word());
            // Only a positive relay command allows the extra pause beyond the reply window.
            pauseMs = cmd > 0 ? RelayCommandPauseMs : 0;
            ok = mod.QNComRly(node, cmd);
            length = 6;
            valid = [&](const QByteArray& r, const Fields& f) {
                Fields expected = before;
                expected.relays = at(r, 2);
                return ref::deviceValid(r, 4) && f == expected;
            };
            break;
        }
        case 4: {
            std::int16_t state = 0;
            ok = mod.QNComPnl(node, 0, 0, state);
            windowMs = PanelStatusWindowMs;
            length = 36;
            valid = [&](const QByteArray& r, const Fields& f) {
                Fields expected = before;
                for (int k = 0; k < 8; ++k)
                    expected.panel[std::size_t(k)] = at(r, 2 * k + 4);
                return ref::panelValid(r) && f == expected;
            };
            break;
        }
        case 5: {
            std::int16_t state = std::int16_t(in.byte() % 4);
            const std::int16_t asked = state;
            ok = mod.QNComPnl(node, std::int16_t(1 + in.byte() % 2), std::int16_t(in.byte() % 64), state);
            // An asked state of 2 comes back as 0, and any other asked state comes back unchanged.
            FUZZ_CHECK(state == (asked == 2 ? 0 : asked), QByteArray::number(state));  // an off is taken once
            windowMs = PanelCommandWindowMs;
            length = 4;
            valid = [&](const QByteArray& r, const Fields& f) { return ref::panelValid(r) && unchanged(f); };
            break;
        }
        case 6:
            ok = mod.QNComPnlPoll(node);
            length = 1;
            valid = [&](const QByteArray& r, const Fields& f) { return ref::pollCharValid(r) && unchanged(f); };
            break;
        case 7:
            link.unplugAt(clock.nowUs() + std::int64_t(in.word()) * 20);
            // Unplugging only schedules the port's loss for a later moment, so this step has no
            // transaction of its own to check.
            continue;
        case 8:  // standard station type, at address 00
        case 9:  // G3 station type, at its own address
            ok = op == 8 ? mod.QNComPXType() : mod.QNComPXType(node);
            length = op == 8 ? 6 : 8;
            valid = [&, op](const QByteArray& r, const Fields& f) {
                Fields expected = before;
                expected.inputs = at(r, 2);
                return ref::deviceValid(r, op == 8 ? 4 : 6) && f == expected;
            };
            break;
        case 10:  // configuration frames: nothing is decoded from what comes back
        case 11: {
            // The byte is sign-extended, so indices from -128 to 127 reach the list lookups,
            // negatives included.
            const auto index = std::int16_t(std::int8_t(in.byte()));
            if (op == 10)
                mod.QNComPXCnf(index);
            else
                mod.QNComPXCnfG3(node, index);
            // The standard configuration waits for no reply, only the settle pause, while G3 also
            // allows its frame window. Either way, no field may change.
            windowMs = op == 10 ? 0 : G3FrameAWindowMs;
            pauseMs = ConfigurationSettleMs;
            FUZZ_CHECK(fieldsOf(mod) == before, mod.QNReply);
            FUZZ_CHECK(clock.nowUs() - start <= std::int64_t(windowMs + pauseMs) * 1000, mod.QNReply);
            continue;
        }
        }
        const std::int64_t tookUs = clock.nowUs() - start;
        const Fields after = fieldsOf(mod);
        const QByteArray& reply = mod.QNReply;
        // Every transaction, passed or failed, must end within its window plus its pause.
        FUZZ_CHECK(tookUs <= std::int64_t(windowMs + pauseMs) * 1000, QByteArray::number(tookUs));
        FUZZ_CHECK(reply.size() <= SerialLink::ReceiveBufferChars, reply);
        if (ok) {
            FUZZ_CHECK(!lostBefore && !mod.PortLost(), reply);
            // On success, the time minus the pause must fall strictly inside the window, and the
            // reply must be at least the expected length and pass the op's rule.
            FUZZ_CHECK(tookUs - pauseMs * 1000 < std::int64_t(windowMs) * 1000, QByteArray::number(tookUs));
            FUZZ_CHECK(reply.size() >= length, reply);
            FUZZ_CHECK(valid(reply, after), reply);
        } else {
            // A failed transaction must leave every reply field as it was.
            FUZZ_CHECK(after == before, reply);
        }
    }
    return 0;
}
