// The ISA I/O bus: devices claim port ranges through handles that give them
// back when destroyed; an unclaimed read gives 0xFF.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t read_port(uint16_t port) = 0;
    virtual void write_port(uint16_t port, uint8_t value) = 0;
};

class PortBus;

class PortRange {
public:
    PortRange() = default;
    PortRange(PortBus* bus, uint16_t first, uint16_t count);
    PortRange(PortRange&& other) noexcept;
    PortRange& operator=(PortRange&& other) noexcept;
    PortRange(const PortRange&) = delete;
    PortRange& operator=(const PortRange&) = delete;
    ~PortRange();

private:
    PortBus* bus_ = nullptr;
    uint16_t first_ = 0;
    uint16_t count_ = 0;
};

class PortBus {
public:
    PortBus();
    [[nodiscard]] PortRange claim(uint16_t first, uint16_t count, PortDevice* device);
    uint8_t in(uint16_t port, uint64_t time_us);
    void out(uint16_t port, uint8_t value, uint64_t time_us);
    // Every access, one a line, with its machine time; nullptr stops it.
    // A write that fails stops it too, keeping the error (errno) for the owner.
    void set_trace(std::FILE* file) { trace_ = file; }
    int trace_error() const { return trace_error_; }

private:
    friend class PortRange;
    void release(uint16_t first, uint16_t count);
    void trace(const char* direction, uint16_t port, uint8_t value, uint64_t time_us);
    std::vector<PortDevice*> devices_;
    std::FILE* trace_ = nullptr;
    int trace_error_ = 0;
};
