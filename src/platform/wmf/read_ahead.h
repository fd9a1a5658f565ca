#pragma once
// A synchronous reader over another that decodes a sequential read of one
// decoded video stream ahead on worker threads (IWMReaderThreads): each
// worker, with a reader of its own opened beside the first, decodes a run of
// pictures from a key frame on; the samples come out in the order, with the
// times, flags and pictures, that the reader underneath gives alone. Every
// other call goes to the reader underneath.
#include "platform/wmf/reader.h"
#include "platform/wmf/reader_threads.h"

namespace kolvat {

// Makes a reader of the same runtime as the one decorated.
using SyncReaderFactory = HRESULT (*)(IWMSyncReader** reader);

// `inner` becomes the decorated reader's; `make` makes the workers' readers.
// The decorated reader decodes ahead on DefaultThreads() until told otherwise.
HRESULT CreateReadAheadReader(IWMSyncReader* inner, SyncReaderFactory make, IWMSyncReader** reader);

}  // namespace kolvat
