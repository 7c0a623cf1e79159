/*
 * Keeps the installed host in a static pointer; while it is null, current() answers one
 * HeadlessUiHost built on first use.
 */
#include "data/UiHost.h"

#include "data/HeadlessUiHost.h"

namespace {
UiHost*& installedHost() {
    static UiHost* host = nullptr;
    return host;
}
} // namespace

UiHost& UiHost::current() {
    static HeadlessUiHost fallback;
    UiHost* host = installedHost();
    return host ? *host : fallback;
}

void UiHost::install(UiHost* host) {
    installedHost() = host;
}
