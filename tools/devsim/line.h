// The simulator's end of the line: a pseudo-terminal master or a serial
// device.
//
// Threads: Read, Write and Hangup by the line thread; Interrupt from any thread;
// Path from any thread (it does not change).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quelb::devsim {

struct LineRead {
    std::size_t count = 0;
    int error = 0;  // errno value; 0 also for a time-out or an interrupt
};

class Line {
public:
    virtual ~Line() = default;
    // Waits up to `timeout` for bytes and returns what came.
    virtual LineRead Read(std::uint8_t* buffer, std::size_t size, std::chrono::microseconds timeout) = 0;
    // Writes every byte; 0 or the errno value.
    virtual int Write(const std::uint8_t* bytes, std::size_t size) = 0;
    // Cuts a waiting Read short.
    virtual void Interrupt() = 0;
    // Ends the line for the other side (it sees a hang-up); nothing is read
    // or written after it.
    virtual void Hangup() = 0;
    // What the other side opens.
    virtual const std::string& Path() const = 0;
};

// A new pseudo-terminal; null with the errno value in *error.
std::unique_ptr<Line> OpenPseudoTerminalLine(int* error);
// The serial device at `path` at `baud`, 8N1; null with the errno value.
std::unique_ptr<Line> OpenDeviceLine(const std::string& path, std::uint32_t baud, int* error);

}  // namespace quelb::devsim
