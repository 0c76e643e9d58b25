#pragma once
// Drives every protocol object once per service call, in the order they registered.
#include <vector>

class IPollSink
{
public:
    virtual ~IPollSink() = default;
    virtual bool Tick() { return true; }
};

class PollList
{
public:
    void Register(IPollSink* sink) { _sinks.push_back(sink); }
    // A sink that goes away before the list (an endpoint remade by a backend) leaves it.
    void Unregister(IPollSink* sink);
    // Ticks every sink; true when any of them answered false.
    bool Pump();

private:
    std::vector<IPollSink*> _sinks;
};
