#pragma once
/// The body stream file (".poly"): a text format of our own, written and read in the classic
/// locale, numbers written in the shortest form that reads back exactly (std::to_chars):
///
///   VELPOLY 1
///   body <skin|solid> faces <F> vertices <V> edges <E> volumes <K>
///   face <i> vertices <n> triangles <m>
///   v <x> <y> <z>                 n lines: the face's vertices, numbered from 1 in the file
///   t <a> <b> <c> <faceid>        m lines: 1-based vertex numbers of this face, face id
///   vertex <i> <x> <y> <z>        V lines
///   edge <i> <start> <end> points <p>
///   p <x> <y> <z>                 p lines
///   volume <i> faces <k> <f1> ... <fk>
///   end
///
/// Blank lines and lines starting with '#' are ignored by the reader.
#include <string>

#include "body/VELPolyBody.h"
#include "system/VELUnicodeString.h"

/// Writes iBody to iPath (the file is replaced). iFlag, iMask and iRecord are accepted for the
/// callers' sake: iFlag 0 and the mask 0x2FFFFFFF write everything, which is what this writer
/// always does; iRecord is unused. Returns S_OK, E_POINTER for a null body, E_FAIL when the
/// file cannot be written.
HRESULT VELPolyStreamPolyBody(const VELUnicodeString& iPath, const VELPolyBody* iBody, int iFlag = 0,
                              unsigned int iMask = 0x2FFFFFFFu, void* iRecord = nullptr);

/// Reads a body written by VELPolyStreamPolyBody into a new body (oBody; null on failure).
/// Returns S_OK, or E_FAIL for a file that cannot be opened or does not follow the format
/// (a vertex number out of range, a count that does not match, a bad number).
HRESULT VELPolyStreamReadPolyBody(const VELUnicodeString& iPath, rpl::SharedPtr<VELPolyBody>& oBody);
