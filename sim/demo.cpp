#include "demo.h"

#include "hexcodec.h"
#include "siminstallation.h"

namespace qndt::sim {

namespace {
constexpr std::int64_t Second = 1000000;
}

void buildDemonstration(SimInstallation& inst)
{
    // A button station whose pressed button walks along every two seconds.
    inst.add<SimStation>(0x01).animate = [](SimDevice& d, std::int64_t now) {
        static_cast<SimStation&>(d).data2 = std::uint8_t(1u << ((now / (2 * Second)) % 8));
    };
    // Four on/off contacts flipping every three seconds.
    inst.add<SimStation>(0x02).animate = [](SimDevice& d, std::int64_t now) {
        const bool flip = (now / (3 * Second)) % 2;
        static_cast<SimStation&>(d).data2 = flip ? 0x96 : 0x69;
    };
    // A photocell watching the light come and go.
    inst.add<SimStation>(0x03).animate = [](SimDevice& d, std::int64_t now) {
        auto& s = static_cast<SimStation&>(d);
        const int phase = int((now / Second) % 40);
        const int level = phase < 20 ? phase * 12 : (40 - phase) * 12;
        s.data1 = std::uint8_t(level);
        s.data2 = std::uint8_t(std::min(255, 40 + level / 2));
    };
    inst.add<SimStation>(0x05);
    inst.add<SimStation>(0x10).data2 = 0x81;
    inst.add<SimStation>(0x40);

    // Standard six-button station, revision 1, waiting at the test address.
    inst.add<SimStation>(0x00).standardType = 0x61;
    // G3 KVR-4 Zone (type 12, revision 21) at 20 with its zone neighbour at 21.
    auto& g3 = inst.add<SimStation>(0x20);
    g3.g3Type = 0x12;
    g3.g3Revision = 0x21;
    g3.animate = [](SimDevice& d, std::int64_t now) {
        static_cast<SimStation&>(d).data2 = (now / (4 * Second)) % 2 ? 0x04 : 0x00;
    };
    inst.add<SimStation>(0x21).data2 = 0x01;

    // Stations for the two station test windows. The standard station at 00
    // above gets its buttons pressed one after another; G3 stations of
    // several types sit beyond the local range, one answering for the two
    // zone addresses its type occupies.
    {
        for (const auto& device : inst.devices()) {
            auto* s = dynamic_cast<SimStation*>(device.get());
            if (s && s->node == 0x00 && s->standardType)
                s->animate = [](SimDevice& d, std::int64_t now) {
                    static_cast<SimStation&>(d).data2 = std::uint8_t(1u << ((now / (3 * Second / 2)) % 6));
                };
        }
        // 6/7 Button, a press walking down its seven buttons.
        auto& seven = inst.add<SimStation>(0xA0);
        seven.g3Type = 0x0C;
        seven.g3Revision = 0x14;
        seven.animate = [](SimDevice& d, std::int64_t now) {
            static_cast<SimStation&>(d).data2 = std::uint8_t(1u << ((now / Second) % 7));
        };
        // KVR-5 Zone at A4 with its zones at A5 and A6.
        auto& zones = inst.add<SimStation>(0xA4);
        zones.g3Type = 0x13;
        zones.g3Revision = 0x03;
        zones.answersFurtherAddresses = true;
        zones.animate = [](SimDevice& d, std::int64_t now) {
            auto& s = static_cast<SimStation&>(d);
            const int step = int((now / Second) % 8);
            s.data2 = std::uint8_t(step < 4 ? 1u << step : 0);
            s.furtherInputs[0] = std::uint8_t(1u << step);
            s.furtherInputs[1] = std::uint8_t(step % 2 ? 0x0F : 0xF0);
        };
        // 3 Button Dim holding its top button for two seconds in every five.
        auto& dim = inst.add<SimStation>(0xA8);
        dim.g3Type = 0x03;
        dim.g3Revision = 0x02;
        dim.animate = [](SimDevice& d, std::int64_t now) {
            static_cast<SimStation&>(d).data2 = (now / Second) % 5 < 2 ? 0x01 : 0x00;
        };
    }

    // Network-level stations beyond the local range, up to the last address.
    inst.add<SimStation>(0x41).data2 = 0x02;
    inst.add<SimStation>(0x81).data1 = 0x80;
    // On/off contacts of four switches, each switch turning every five seconds in turn.
    inst.add<SimStation>(0xC8).animate = [](SimDevice& d, std::int64_t now) {
        const int step = int((now / (5 * Second)) % 8);
        std::uint8_t bits = 0;
        for (int m = 0; m < 4; ++m)
            bits |= std::uint8_t(((step >> (m % 3)) & 1) ? 1u << (2 * m) : 1u << (2 * m + 1));
        static_cast<SimStation&>(d).data2 = bits;
    };
    // Eight inputs counting up once a second.
    inst.add<SimStation>(0xFE).animate = [](SimDevice& d, std::int64_t now) {
        static_cast<SimStation&>(d).data2 = std::uint8_t(now / Second);
    };

    inst.add<SimDimmer>(0x01);
    inst.add<SimDimmer>(0x02);
    inst.add<SimMotor>(0x01);
    inst.add<SimRelayDevice>(0x01).state = 0x05;
    inst.add<SimRelayDevice>(0x02);

    for (int node : {0x01, 0x02, 0x05, 0x30, 0xFE}) {
        auto& p = inst.add<SimPanel>(node);
        for (int r = 0; r < 64; r += node + 2)
            p.relays[std::size_t(r)] = true;
    }

    for (const auto& d : inst.devices())
        d->historyLimit = 16;

    // The panels' own traffic, heard only by a listening PC.
    inst.addMaster(BusChannel::Blue, 150,
                   {DeviceRequest('2', 0x01, '7', "FF"), DeviceRequest('2', 0x02, '7', "FF"),
                    DeviceRequest('2', 0x03, '7', "FF"),
                    DeviceRequest('A', 0x01, '5', "FF00FF00FF00FF00"), DeviceRequest('9', 0x01, '5', "00")})
        .onlyInCaptureMode = true;
    inst.addMaster(BusChannel::Brown, 200,
                   {PanelRequest(0x02, "A"), PanelRequest(0x05, "25"), PanelRequest(0x01, "A"),
                    PanelRequest(0x05, "A")}, 70000)
        .onlyInCaptureMode = true;
}

} // namespace qndt::sim
