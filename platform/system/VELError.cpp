/*
 * Keeps the state behind error blocks: a per-thread count of open contexts, and the caught and
 * flushed marks on an error.
 */
#include "system/VELError.h"

namespace {
thread_local int t_OpenContexts = 0;
}

RPLTkCompatCtx::RPLTkCompatCtx() noexcept { ++t_OpenContexts; }
RPLTkCompatCtx::~RPLTkCompatCtx() { --t_OpenContexts; }

int RPLTkCompatCtx::GetDepth() noexcept { return t_OpenContexts; }

// The copy has the static type VELError, so a derived error arrives as a plain one.
void RPLTkCompatCtx::Rethrow(const VELError& iError) { throw iError; }

void VELXHContextCxx::CatchBlockProlog(RPLTkCompatCtx*, int, VELError* iError) noexcept {
  if (iError) iError->m_Caught = true;
}

void Flush(VELError* ioError) noexcept {
  if (!ioError) return;
  ioError->m_Flushed = true;
  ioError->m_Message.clear();
  // clear() alone may keep the capacity; the error code is left intact.
  ioError->m_Message.shrink_to_fit();
}
