/*
 * Routes port accesses through a table with one device pointer per address. claim fills entries
 * and returns a PortRange that empties them again when destroyed or assigned over, so a handle
 * must not outlive its bus. The bus does not own the devices.
 */
#include "platform/port_bus.h"

#include <cerrno>
#include <cinttypes>
#include <stdexcept>

PortRange::PortRange(PortBus* bus, uint16_t first, uint16_t count) : bus_(bus), first_(first), count_(count) {}

PortRange::PortRange(PortRange&& other) noexcept : bus_(other.bus_), first_(other.first_), count_(other.count_)
{
    // The moved-from handle lets go, or its destructor would free ports the new one holds.
    other.bus_ = nullptr;
}

PortRange& PortRange::operator=(PortRange&& other) noexcept
{
    if (this != &other) {
        if (bus_) bus_->release(first_, count_);
        bus_ = other.bus_;
        first_ = other.first_;
        count_ = other.count_;
        other.bus_ = nullptr;
    }
    return *this;
}

PortRange::~PortRange()
{
    if (bus_) bus_->release(first_, count_);
}

PortBus::PortBus() : devices_(65536, nullptr) {}

PortRange PortBus::claim(uint16_t first, uint16_t count, PortDevice* device)
{
    // The whole range is checked before an entry is set, so a throw leaves the table as it was.
    // The 32-bit counter lets a range wrap: 0xFFF8 with count 16 ends at port 7.
    for (uint32_t p = first; p < (uint32_t)first + count; p++)
        if (devices_[p & 0xFFFF] != nullptr) throw std::logic_error("port claimed twice");
    for (uint32_t p = first; p < (uint32_t)first + count; p++) devices_[p & 0xFFFF] = device;
    return PortRange(this, first, count);
}

void PortBus::release(uint16_t first, uint16_t count)
{
    for (uint32_t p = first; p < (uint32_t)first + count; p++) devices_[p & 0xFFFF] = nullptr;
}

uint8_t PortBus::in(uint16_t port, uint64_t time_us)
{
    PortDevice* device = devices_[port];
    uint8_t value = device ? device->read_port(port) : 0xFF;
    if (trace_) trace("in", port, value, time_us);
    return value;
}

void PortBus::out(uint16_t port, uint8_t value, uint64_t time_us)
{
    // Traced before the device acts, while a read is traced after, once its value is known.
    if (trace_) trace("out", port, value, time_us);
    if (PortDevice* device = devices_[port]) device->write_port(port, value);
}

void PortBus::trace(const char* direction, uint16_t port, uint8_t value, uint64_t time_us)
{
    if (std::fprintf(trace_, "%" PRIu64 " %s 0x%04X 0x%02X\n", time_us, direction, port, value) < 0) {
        // EIO stands in when errno is 0, so a failure is never reported as none.
        trace_error_ = errno ? errno : EIO;
        trace_ = nullptr;
    }
}
