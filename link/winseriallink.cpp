#include "winseriallink.h"

#include "clock.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cerrno>

namespace qndt {

namespace {

// How long the reader waits for a character before it looks whether the
// port is still there.
constexpr DWORD IdleCheckMs = 100;
// Time to let a write drain beyond its wire time before giving it up.
constexpr DWORD WriteSlackMs = 100;
constexpr int ReadChunk = 256;

HANDLE asHandle(void* h)
{
    return static_cast<HANDLE>(h);
}

// What Windows says when a USB adapter is pulled out under an open handle.
bool meansGone(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
    case ERROR_IO_DEVICE:
        return true;
    default:
        return false;
    }
}

// A port whose driver no longer answers for its state is gone.
bool stillThere(HANDLE port)
{
    DWORD errors = 0;
    COMSTAT stat {};
    return ClearCommError(port, &errors, &stat) != 0;
}

bool configure(HANDLE port, bool dtr)
{
    (void)SetupComm(port, 4096, 4096);
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb))
        return false;
    dcb.BaudRate = SerialLink::BaudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // As a freshly opened Linux port has it; the adapters switch direction themselves.
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    // A framing error or overrun must not stall every later read.
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port, &dcb))
        return false;

    // A read waits until its count has come (the reader asks for what is
    // there); a write gives up after its wire time and some slack.
    COMMTIMEOUTS t {};
    t.WriteTotalTimeoutMultiplier = 1;
    t.WriteTotalTimeoutConstant = WriteSlackMs;
    if (!SetCommTimeouts(port, &t))
        return false;
    // A pseudo-terminal or a bare adapter may have no modem lines; the bus
    // switch is then a no-op, as on Linux.
    (void)EscapeCommFunction(port, dtr ? SETDTR : CLRDTR);
    (void)PurgeComm(port, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    return true;
}

// Windows' reasons for a port that does not open, as the words the tool uses
// for the same reasons elsewhere.
OpenFailure openFailureFor(DWORD error, const QString& device)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return OpenFailureFor(ENOENT, device);
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY: return OpenFailureFor(ENODEV, device);
    // A COM port is never shared: another program holding it shows as access denied.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: return OpenFailureFor(EBUSY, device);
    default: {
        OpenFailure f = OpenFailureFor(EIO, device);
        f.reason = QStringLiteral("system error %1").arg(error);
        return f;
    }
    }
}

} // namespace

WinSerialLink::WinSerialLink(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), arrivedEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

WinSerialLink::~WinSerialLink()
{
    close();
    CloseHandle(asHandle(arrivedEvent_));
}

QString WinSerialLink::systemNameForNumber(int portNumber)
{
    return QStringLiteral("COM%1").arg(portNumber);
}

OpenFailure WinSerialLink::open()
{
    if (port_)
        return {};
    close();
    const QString device = name_.startsWith(QLatin1String("\\\\.\\")) ? name_.mid(4) : name_;
    if (device.isEmpty())
        return OpenFailureFor(ENOENT, device);
    const QString path = QStringLiteral("\\\\.\\") + device;
    HANDLE port = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return openFailureFor(GetLastError(), device);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!configure(port, dtr_) || !stop) {
        if (stop)
            CloseHandle(stop);
        CloseHandle(port);
        return OpenFailureFor(ENOTTY, device);
    }
    // Windows' default tick of 15.6 ms would stretch every reply window and
    // pause; ask for 1 ms while the port is open.
    timerPeriodRaised_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    port_ = port;
    stopEvent_ = stop;
    ++session_;
    reader_ = std::thread(&WinSerialLink::readerLoop, this, port_, stopEvent_, session_);
    return {};
}

void WinSerialLink::releasePort()
{
    if (reader_.joinable()) {
        SetEvent(asHandle(stopEvent_));
        reader_.join();
    }
    if (stopEvent_)
        CloseHandle(asHandle(stopEvent_));
    if (port_)
        CloseHandle(asHandle(port_));
    stopEvent_ = nullptr;
    port_ = nullptr;
    if (timerPeriodRaised_)
        timeEndPeriod(1);
    timerPeriodRaised_ = false;
    rx_.clear();
}

void WinSerialLink::close()
{
    releasePort();
    clearLost();
}

bool WinSerialLink::isOpen() const
{
    // A lost port stays open for the tool until the tool closes it.
    return port_ != nullptr || lost();
}

bool WinSerialLink::usable()
{
    if (lost() && port_) {
        // Let go of the device at once, so an adapter plugged in again gets
        // its old name back; the tool still sees the port open and lost.
        releasePort();
    }
    return port_ != nullptr;
}

void WinSerialLink::setDtr(bool on)
{
    dtr_ = on;
    if (usable())
        (void)EscapeCommFunction(asHandle(port_), on ? SETDTR : CLRDTR);
}

void WinSerialLink::setReceiveThreshold(int n)
{
    SerialLink::setReceiveThreshold(n);
    notifyWanted_ = n >= 1;
}

void WinSerialLink::readerLoop(void* portHandle, void* stopHandle, unsigned session)
{
    HANDLE port = asHandle(portHandle);
    HANDLE stop = asHandle(stopHandle);
    OVERLAPPED ov {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ov.hEvent)
        return;
    // Wait for one character, then take whatever else the driver holds; a
    // read that must fill a larger buffer would hold the first ones back.
    char buf[ReadChunk];
    int failures = 0;
    for (;;) {
        ResetEvent(ov.hEvent);
        DWORD got = 0;
        BOOL ok = ReadFile(port, buf, 1, &got, &ov);
        if (!ok && GetLastError() == ERROR_IO_PENDING) {
            HANDLE events[2] = {stop, ov.hEvent};
            DWORD woke;
            while ((woke = WaitForMultipleObjects(2, events, FALSE, IdleCheckMs)) == WAIT_TIMEOUT) {
                if (!stillThere(port))
                    break;
            }
            if (woke != WAIT_OBJECT_0 + 1) {
                CancelIo(port);
                (void)GetOverlappedResult(port, &ov, &got, TRUE);
                if (woke == WAIT_TIMEOUT)
                    portGone(session);
                break;
            }
            ok = GetOverlappedResult(port, &ov, &got, FALSE);
        }
        if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
            break;
        if (!ok || got == 0) {
            // A purge aborts a read now and then; a pulled adapter fails
            // every one. Ten failures in a row without a character is gone.
            const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
            if (meansGone(error) || !stillThere(port) || ++failures >= 10) {
                portGone(session);
                break;
            }
            WaitForSingleObject(stop, 1);
            continue;
        }
        failures = 0;
        const std::int64_t arrivedUs = clock_.nowUs();
        DWORD errors = 0;
        COMSTAT stat {};
        if (ClearCommError(port, &errors, &stat) && stat.cbInQue > 0) {
            DWORD more = 0;
            ResetEvent(ov.hEvent);
            BOOL drained = ReadFile(port, buf + 1, std::min<DWORD>(stat.cbInQue, ReadChunk - 1), &more, &ov);
            if (!drained && GetLastError() == ERROR_IO_PENDING)
                drained = GetOverlappedResult(port, &ov, &more, TRUE);
            if (drained)
                got += more;
        }
        // The queue keeps the newest ReceiveBufferChars, as the line would.
        rx_.push(QByteArray(buf, int(got)), arrivedUs);
        SetEvent(asHandle(arrivedEvent_));
        if (notifyWanted_ && !notifyPosted_.exchange(true))
            QMetaObject::invokeMethod(this, [this, session] { onArrived(session); }, Qt::QueuedConnection);
    }
    CloseHandle(ov.hEvent);
}

void WinSerialLink::portGone(unsigned session)
{
    const bool first = takeLoss();
    SetEvent(asHandle(arrivedEvent_));
    if (first)
        QMetaObject::invokeMethod(this, [this, session] { onGone(session); }, Qt::QueuedConnection);
}

void WinSerialLink::onArrived(unsigned session)
{
    notifyPosted_ = false;
    if (session == session_ && usable())
        notifyWaiting();
}

void WinSerialLink::onGone(unsigned session)
{
    if (session != session_ || !lost())
        return;
    usable();
    raiseLost();
}

int WinSerialLink::waitingCount()
{
    return usable() ? rx_.size() : 0;
}

std::int64_t WinSerialLink::arrivalUs(int n)
{
    return usable() ? rx_.arrivalUs(n) : -1;
}

Received WinSerialLink::readWaiting()
{
    if (!usable())
        return {};
    return rx_.take(readLength_ == 1 ? 1 : 0);
}

void WinSerialLink::write(const QByteArray& text)
{
    lastWriteUs_ = clock_.nowUs();
    if (!usable() || text.isEmpty())
        return;
    HANDLE port = asHandle(port_);
    OVERLAPPED ov {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ov.hEvent)
        return;
    DWORD done = 0;
    BOOL ok = WriteFile(port, text.constData(), DWORD(text.size()), &done, &ov);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (!ok && error == ERROR_IO_PENDING) {
        // Ten bits a character on the wire, and the same slack the port's
        // own write timeout has, in case a driver ignores it.
        const DWORD wireMs = DWORD(text.size() * 10 * 1000 / BaudRate) + 1;
        if (WaitForSingleObject(ov.hEvent, wireMs + 2 * WriteSlackMs) != WAIT_OBJECT_0)
            CancelIoEx(port, &ov);
        ok = GetOverlappedResult(port, &ov, &done, TRUE);
        error = ok ? ERROR_SUCCESS : GetLastError();
    }
    CloseHandle(ov.hEvent);
    if (!ok && (meansGone(error) || !stillThere(port))) {
        markLost();
        usable();
    }
}

bool WinSerialLink::waitForCharacters(int n, std::int64_t deadlineUs)
{
    // The queue's own wait is not used: Windows waits in whole milliseconds,
    // and a timed wait below one would end at once and spin. Rounded up here,
    // a wait never ends short of its deadline.
    for (;;) {
        if (!usable()) {
            clock_.sleepUntil(deadlineUs);
            return false;
        }
        if (rx_.size() >= n)
            return true;
        const std::int64_t leftUs = deadlineUs - clock_.nowUs();
        if (leftUs <= 0)
            return false;
        WaitForSingleObject(asHandle(arrivedEvent_), DWORD((leftUs + 999) / 1000));
    }
}

} // namespace qndt
