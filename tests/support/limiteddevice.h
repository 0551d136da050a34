#pragma once

#include <QByteArray>
#include <QIODevice>

#include <memory>

namespace qndt::test {

// A file that holds at most capacity bytes, as a disk about to fill up does;
// what it took lands in *store.
class LimitedDevice final : public QIODevice {
public:
    LimitedDevice(std::shared_ptr<QByteArray> store, qint64 capacity) : store_(std::move(store)), capacity_(capacity)
    {
        open(QIODevice::WriteOnly | QIODevice::Append);
    }
    qint64 size() const override { return store_->size(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (store_->size() + len > capacity_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        store_->append(data, len);
        return len;
    }

private:
    std::shared_ptr<QByteArray> store_;
    qint64 capacity_;
};

} // namespace qndt::test
