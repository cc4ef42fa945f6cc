// sync.h -- named mutexes shared between processes (instance control).
#pragma once

namespace platform {

using MutexHandle = void*;

// Creates (or opens) a named mutex without owning it. Returns null on
// failure; *alreadyExisted tells whether another holder had it first.
MutexHandle CreateNamedMutex(const char* name, bool* alreadyExisted);
void ReleaseNamedMutex(MutexHandle m);
void CloseNamedMutex(MutexHandle m);

}  // namespace platform
