// Surviving a shared object that another process truncates while we read or write it, as
// Wayland compositors do for their clients' buffers. A page past the object's new end raises
// SIGBUS; if the address lies in a region this thread guards, the handler maps anonymous zero
// pages over the whole region and returns, so the access completes on private memory, and sets
// the region's flag for its owner to see afterwards. Any other SIGBUS goes to the handler that
// was there before ours, or takes its default effect.
#include "platform/shared_memory.h"

#include <sys/mman.h>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace qv {

namespace {

// Guards are made and ended on the thread that accesses the bytes, and the kernel delivers a
// fault's SIGBUS to the thread that faulted, so a thread-local chain needs no lock.
thread_local SharedMemory::Guard::Region* t_regions = nullptr;
struct sigaction g_previous {};

void PassOn(int signal, siginfo_t* info, void* context) {
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(SIGBUS, &fallback, nullptr);
    // A fault repeats when the access is retried; a sent signal must be sent again.
    if (info->si_code <= 0)
        ::raise(SIGBUS);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    int savedErrno = errno;
    auto* address = static_cast<uint8_t*>(info->si_addr);
    for (auto* region = t_regions; region && info->si_code > 0; region = region->outer) {
        if (address < region->data || address >= region->data + region->size)
            continue;
        void* zeros = ::mmap(region->data, region->size, PROT_READ | PROT_WRITE,
                             MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        region->faulted->store(true);
        errno = savedErrno;
        return;
    }
    errno = savedErrno;
    PassOn(signal, info, context);
}

void InstallHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

}  // namespace

SharedMemory::Guard::Guard(const SharedMemory& memory)
    : m_region{memory.m_data, memory.m_size, &memory.m_faulted, t_regions} {
    InstallHandler();
    t_regions = &m_region;
}

SharedMemory::Guard::~Guard() {
    t_regions = m_region.outer;
}

}  // namespace qv
