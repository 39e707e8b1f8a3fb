// The filter graph manager: filters and connections, the graph's state, events and positions, and the streaming
// thread that decodes, keeps the sound queued and hands each video frame over when it falls due.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Platform/DShow/DShowInternal.h"
#include "Platform/Win32/Win32Crash.h"

namespace DShowInternal {

// EnumFilters hands it a copy of the filter pointers taken under the graph's lock, so the
// enumerator never reads m_filters.
IEnumFilters* makeFilterEnumerator(std::vector<IBaseFilter*> filters);

namespace {

// Sound is decoded this far ahead of what is heard; video frames up to this many ahead (more only while the sound
// needs packets that lie behind them in the file).
constexpr double gc_dAUDIO_AHEAD = 0.5;
// Video read-ahead also stops once 3 s of sound are queued, even with fewer than gc_uiVIDEO_AHEAD
// frames waiting.
constexpr double gc_dAUDIO_AHEAD_MAX = 3.0;
constexpr size_t gc_uiVIDEO_AHEAD = 4;
// Sound keeps decoding while fewer than 32 frames wait; beyond that it waits for frames to be
// shown.
constexpr size_t gc_uiVIDEO_AHEAD_MAX = 32;
// A frame this early counts as due; a frame this late is dropped when the next one is due as well.
constexpr double gc_dDUE_TOLERANCE = 0.002;
// For example, with the clock at 10.030 and the front frame at 10.000 (30 ms late), the front is
// dropped if the next frame is at 10.020. If the next frame were at 10.040, the front would be
// shown late instead.
constexpr double gc_dLATE = 0.025;
// The longest the thread sleeps before it looks at the clock again.
constexpr auto gc_IDLE_WAIT = std::chrono::milliseconds(10);
// Stop waits this long for the streaming thread to let go; a presenter that never returns is reported, not waited
// for forever.
constexpr auto gc_STOP_WAIT = std::chrono::seconds(5);

// A null name becomes empty, and AddFilter exempts empty names from its duplicate check.
std::u16string wideString(LPCWSTR pText) { return pText != nullptr ? std::u16string(pText) : std::u16string(); }

// Each UTF-16 unit is encoded to UTF-8 on its own: below 0x80 in one byte, below 0x800 in two,
// otherwise in three. For example 0xE9 becomes 0xC3 0xA9. pPath must not be null; AddSourceFilter
// checks it first.
std::string narrowPath(LPCWSTR pPath) {
  std::string path;
  for (const char16_t* p = pPath; *p != 0; ++p) {
    const char32_t c = *p;
    if (c < 0x80) {
      path += static_cast<char>(c);
    } else if (c < 0x800) {
      path += static_cast<char>(0xC0 | (c >> 6));
      path += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      path += static_cast<char>(0xE0 | (c >> 12));
      path += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      path += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return path;
}

}  // namespace

CGraph::CGraph() = default;

// Streaming stops under the lock first, so neither thread touches a filter while the list is taken
// apart. Every pin is disconnected before any filter is released, so a peer still lives when its
// partner lets go.
CGraph::~CGraph() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_eState = State_Stopped;
  stopStreaming(lock);
  std::vector<SFilterEntry> filters;
  filters.swap(m_filters);
  lock.unlock();
  for (SFilterEntry& entry : filters) {
    for (const std::unique_ptr<CPin>& pPin : entry.pFilter->pins()) pPin->Disconnect();
  }
  for (SFilterEntry& entry : filters) {
    entry.pFilter->setGraph(nullptr);
    entry.pFilter->Release();
  }
}

HRESULT CGraph::QueryInterface(REFIID riid, void** ppvObject) {
  if (ppvObject == nullptr) return E_POINTER;
  void* pInterface = nullptr;
  // Each graph-builder interface resolves to the IFilterGraph2 base, which also answers IUnknown.
  if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2) {
    pInterface = static_cast<IFilterGraph2*>(this);
  } else if (riid == IID_IMediaControl) {
    pInterface = static_cast<IMediaControl*>(this);
  } else if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx) {
    pInterface = static_cast<IMediaEventEx*>(this);
  } else if (riid == IID_IMediaSeeking) {
    pInterface = static_cast<IMediaSeeking*>(this);
  } else if (riid == IID_IMediaPosition) {
    pInterface = static_cast<IMediaPosition*>(this);
  } else if (riid == IID_IBasicAudio) {
    pInterface = static_cast<IBasicAudio*>(this);
  }
  *ppvObject = pInterface;
  // On failure *ppvObject has already been set to null.
  if (pInterface == nullptr) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// The count is read from the local, since the object may be gone by the time it is returned.
ULONG CGraph::Release() {
  const ULONG uiLeft = --m_uiRefs;
  if (uiLeft == 0) delete this;
  return uiLeft;
}

// --- Filters and connections ---

bool CGraph::hasFilterLocked(const CFilter* pFilter) const {
  return std::any_of(m_filters.begin(), m_filters.end(),
                     [pFilter](const SFilterEntry& entry) { return entry.pFilter == pFilter; });
}

// Only this layer's CFilter can join; any other IBaseFilter gets E_POINTER. A filter already in a
// graph, or a graph that is not stopped, gets VFW_E_WRONG_STATE. The graph holds one reference per
// filter, dropped in RemoveFilter or the destructor.
HRESULT CGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  auto* pOurs = dynamic_cast<CFilter*>(pFilter);
  if (pOurs == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_eState != State_Stopped) return VFW_E_WRONG_STATE;
  if (pOurs->graph() != nullptr) return VFW_E_WRONG_STATE;
  const std::u16string name = wideString(pName);
  for (const SFilterEntry& entry : m_filters) {
    // Empty names may repeat; only a non-empty name already present counts as a duplicate.
    if (!name.empty() && entry.name == name) return VFW_E_DUPLICATE_NAME;
  }
  pOurs->AddRef();
  pOurs->setGraph(this);
  m_filters.push_back(SFilterEntry{pOurs, name});
  return S_OK;
}

HRESULT CGraph::RemoveFilter(IBaseFilter* pFilter) {
  auto* pOurs = dynamic_cast<CFilter*>(pFilter);
  std::unique_lock<std::mutex> lock(m_mutex);
  // Membership is checked before state, so a foreign filter gets VFW_E_NOT_IN_GRAPH even while the
  // graph runs.
  if (pOurs == nullptr || !hasFilterLocked(pOurs)) return VFW_E_NOT_IN_GRAPH;
  if (m_eState != State_Stopped) return VFW_E_WRONG_STATE;
  m_filters.erase(std::remove_if(m_filters.begin(), m_filters.end(),
                                 [pOurs](const SFilterEntry& entry) { return entry.pFilter == pOurs; }),
                  m_filters.end());
  // Pins are disconnected and the graph's reference dropped outside the lock.
  lock.unlock();
  for (const std::unique_ptr<CPin>& pPin : pOurs->pins()) pPin->Disconnect();
  pOurs->setGraph(nullptr);
  pOurs->Release();
  return S_OK;
}

HRESULT CGraph::EnumFilters(IEnumFilters** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  std::vector<IBaseFilter*> filters;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const SFilterEntry& entry : m_filters) filters.push_back(entry.pFilter);
  }
  *ppEnum = makeFilterEnumerator(std::move(filters));
  return S_OK;
}

// The movie is opened first, with its path narrowed to UTF-8 and mapped to a host path. An
// unreadable file therefore fails with CMovie::open's result and adds nothing. If AddFilter
// refuses, the reference made with the filter is released; on success that reference passes to the
// caller.
HRESULT CGraph::AddSourceFilter(LPCWSTR pFileName, LPCWSTR pFilterName, IBaseFilter** ppFilter) {
  if (ppFilter == nullptr) return E_POINTER;
  *ppFilter = nullptr;
  if (pFileName == nullptr) return E_POINTER;
  HRESULT hr = S_OK;
  std::unique_ptr<CMovie> pMovie = CMovie::open(Win32ToHostPath(narrowPath(pFileName).c_str()), &hr);
  if (pMovie == nullptr) return hr;
  auto* pSource = new CSourceFilter(std::move(pMovie));
  hr = AddFilter(pSource, pFilterName);
  if (FAILED(hr)) {
    pSource->Release();
    return hr;
  }
  *ppFilter = pSource;
  return S_OK;
}

HRESULT CGraph::RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD*) {
  auto* pOutput = dynamic_cast<CPin*>(pPinOut);
  if (pOutput == nullptr) return E_POINTER;
  // Only AM_RENDEREX_RENDERTOEXISTINGRENDERERS may be set; any other bit gives E_INVALIDARG.
  if ((dwFlags & ~AM_RENDEREX_RENDERTOEXISTINGRENDERERS) != 0) return E_INVALIDARG;
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!hasFilterLocked(pOutput->filter()) || pOutput->direction() != PINDIR_OUTPUT) return VFW_E_NOT_IN_GRAPH;
  if (m_eState != State_Stopped) return VFW_E_WRONG_STATE;
  if (pOutput->peer() != nullptr) return VFW_E_ALREADY_CONNECTED;
  // The graph never adds a filter itself: a free input pin of the pin's kind on a renderer already present.
  CPin* pInput = nullptr;
  // The first free input of the matching kind, in filter order, wins. Later matches do not replace
  // it.
  for (const SFilterEntry& entry : m_filters) {
    for (const std::unique_ptr<CPin>& pPin : entry.pFilter->pins()) {
      if (pInput == nullptr && pPin->direction() == PINDIR_INPUT && pPin->kind() == pOutput->kind() &&
          pPin->peer() == nullptr) {
        pInput = pPin.get();
      }
    }
  }
  if (pInput == nullptr) return VFW_E_CANNOT_RENDER;
  lock.unlock();
  // The renderer sets itself up (the VMR's allocator makes its surfaces) outside the graph's lock.
  const HRESULT hr = pInput->filter()->onConnect(pInput, pOutput);
  if (FAILED(hr)) return hr;
  // Peers are set only after onConnect succeeds, so a refused connection leaves both pins free.
  pInput->setPeer(pOutput);
  pOutput->setPeer(pInput);
  return S_OK;
}

// Only the first source filter with a connected pin is used, and its pins' peers are sorted into
// the VMR and sound renderer slots. With nothing connected all three stay null.
void CGraph::findStreamsLocked(CSourceFilter** ppSource, CVMRFilter** ppVMR, CSoundRenderer** ppSound) const {
  *ppSource = nullptr;
  *ppVMR = nullptr;
  *ppSound = nullptr;
  for (const SFilterEntry& entry : m_filters) {
    auto* pSource = dynamic_cast<CSourceFilter*>(entry.pFilter);
    if (pSource == nullptr) continue;
    for (const std::unique_ptr<CPin>& pPin : pSource->pins()) {
      if (pPin->peer() == nullptr) continue;
      *ppSource = pSource;
      if (auto* pVMR = dynamic_cast<CVMRFilter*>(pPin->peer()->filter())) *ppVMR = pVMR;
      if (auto* pSound = dynamic_cast<CSoundRenderer*>(pPin->peer()->filter())) *ppSound = pSound;
    }
    if (*ppSource != nullptr) return;
  }
}

// --- Events ---

void CGraph::queueEventLocked(LONG lCode, LONG_PTR lParam1, LONG_PTR lParam2) {
  m_events.push_back(SEvent{lCode, lParam1, lParam2});
  m_event.notify_all();
  if (m_hNotifyWindow != nullptr) {
    // Each event posts one message with WPARAM 0 and lInstanceData as LPARAM, so the window gets
    // as many messages as there are events.
    PostMessageA(m_hNotifyWindow, m_uiNotifyMessage, 0, m_lNotifyParam);
  }
}

HRESULT CGraph::GetEvent(LONG* plEventCode, LONG_PTR* plParam1, LONG_PTR* plParam2, LONG lTimeout) {
  if (plEventCode == nullptr || plParam1 == nullptr || plParam2 == nullptr) return E_POINTER;
  std::unique_lock<std::mutex> lock(m_mutex);
  const auto ready = [this] { return !m_events.empty(); };
  // A timeout of -1 read as DWORD is INFINITE and waits for an event; a positive timeout waits
  // that many milliseconds. Zero or any other negative value only polls. E_ABORT means the queue
  // was still empty.
  if (static_cast<DWORD>(lTimeout) == INFINITE) {
    m_event.wait(lock, ready);
  } else if (lTimeout > 0) {
    m_event.wait_for(lock, std::chrono::milliseconds(lTimeout), ready);
  }
  if (m_events.empty()) return E_ABORT;
  const SEvent event = m_events.front();
  m_events.pop_front();
  *plEventCode = event.lCode;
  *plParam1 = event.lParam1;
  *plParam2 = event.lParam2;
  return S_OK;
}

// Event parameters are plain values here, so there is nothing to free.
HRESULT CGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT CGraph::SetNotifyWindow(OAHWND hWnd, LONG lMessage, LONG_PTR lInstanceData) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hNotifyWindow = reinterpret_cast<HWND>(hWnd);
  m_uiNotifyMessage = static_cast<UINT>(lMessage);
  m_lNotifyParam = lInstanceData;
  // Events already waiting are announced as well, so none is left without its message.
  if (m_hNotifyWindow != nullptr) {
    for (size_t i = 0; i < m_events.size(); ++i) PostMessageA(m_hNotifyWindow, m_uiNotifyMessage, 0, m_lNotifyParam);
  }
  return S_OK;
}

// --- State ---

void CGraph::setRunningLocked(bool bRunning) {
  // The wall clock and the sound output start or pause together, so both sources of position agree
  // on when time passes.
  const SteadyClock::time_point now = clockNow();
  m_wallClock.setRunning(bRunning, now);
  if (mp_pSound != nullptr && mp_pSound->output() != nullptr) mp_pSound->output()->setRunning(bRunning);
}

void CGraph::startStreamingLocked(std::unique_lock<std::mutex>&) {
  // Streams and fault settings are captured once per start. Each captured filter is kept alive by
  // a reference until stopStreaming releases it. Without a connected source no thread starts, yet
  // the state still changes.
  findStreamsLocked(&mp_pSource, &mp_pVMR, &mp_pSound);
  m_faults = currentFaults();
  m_bFreeRunning = freeRunning();
  if (mp_pSource != nullptr) mp_pSource->AddRef();
  if (mp_pVMR != nullptr) mp_pVMR->AddRef();
  if (mp_pSound != nullptr) mp_pSound->AddRef();
  m_bThreadQuit = false;
  if (mp_pSource != nullptr) {
    m_decodeThread = std::thread(&CGraph::decodingThread, this);
    m_presentThread = std::thread(&CGraph::presentingThread, this);
  }
}

// Called with the lock held, and returns holding it. The VMR stops presenting outside the lock, so
// a presentFrame that blocks can return. Both busy flags then get up to five seconds to clear;
// past that a line is printed and the joins still wait.
void CGraph::stopStreaming(std::unique_lock<std::mutex>& lock) {
  if (m_decodeThread.joinable()) {
    m_bThreadQuit = true;
    m_wake.notify_all();
    lock.unlock();
    // A presenter waiting for its frame to be shown returns once presenting has stopped.
    if (mp_pVMR != nullptr) mp_pVMR->stopPresenting();
    lock.lock();
    const bool bLetGo = m_wake.wait_for(lock, gc_STOP_WAIT, [this] { return !m_bPresentBusy && !m_bDecodeBusy; });
    if (!bLetGo) {
      std::fprintf(stderr, "DirectShow stand-in: the presenter holds the streaming thread; waiting for it\n");
    }
    lock.unlock();
    m_decodeThread.join();
    m_presentThread.join();
    lock.lock();
  }
  // The clocks pause and the position is captured before the stream pointers are cleared, because
  // positionLocked reads the sound output's clock through mp_pSound.
  setRunningLocked(false);
  // Stopped, the position stays where the clock stood.
  m_dStartPosition = positionLocked(clockNow());
  if (mp_pSource != nullptr) mp_pSource->Release();
  if (mp_pVMR != nullptr) mp_pVMR->Release();
  if (mp_pSound != nullptr) mp_pSound->Release();
  mp_pSource = nullptr;
  mp_pVMR = nullptr;
  mp_pSound = nullptr;
}

// From Stopped this starts the threads, and from Running it pauses the clocks; from Paused it only
// wakes them.
HRESULT CGraph::Pause() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_eState == State_Stopped) startStreamingLocked(lock);
  if (m_eState == State_Running) setRunningLocked(false);
  m_eState = State_Paused;
  m_wake.notify_all();
  return S_OK;
}

HRESULT CGraph::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_eState == State_Running) return S_OK;
  if (m_eState == State_Stopped) startStreamingLocked(lock);
  // The presenter is ready before the first frame can be handed over.
  CVMRFilter* pVMR = mp_pVMR;
  // startPresenting runs outside the lock. The state becomes Running only afterwards, and the
  // presenting thread hands over frames only in Running.
  lock.unlock();
  if (pVMR != nullptr) pVMR->startPresenting();
  lock.lock();
  m_eState = State_Running;
  setRunningLocked(true);
  m_wake.notify_all();
  return S_OK;
}

HRESULT CGraph::Stop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_eState == State_Stopped) return S_OK;
  // The state is set first, so a decoding thread woken before it quits idles instead of decoding.
  m_eState = State_Stopped;
  stopStreaming(lock);
  return S_OK;
}

HRESULT CGraph::GetState(LONG, OAFilterState* pState) {
  if (pState == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  *pState = m_eState;
  return S_OK;
}

// --- Positions ---

double CGraph::positionLocked(SteadyClock::time_point now) const {
  // A pending seek reports its target before the decoding thread has made it.
  if (m_bSeekPending) return m_dSeekTarget;
  const CMovie* pMovie = nullptr;
  // When several source filters exist, the last one in the list gives the duration.
  for (const SFilterEntry& entry : m_filters) {
    if (auto* pSource = dynamic_cast<CSourceFilter*>(entry.pFilter)) pMovie = pSource->movie();
  }
  const double dDuration = pMovie != nullptr ? pMovie->duration() : 0.0;
  // At the end the position is the stop time, whatever the last frame's time was.
  if (m_bCompleted && dDuration > 0.0) return dDuration;
  double dPosition = m_dStartPosition;
  if (mp_pSound != nullptr && mp_pSound->output() != nullptr) {
    dPosition = mp_pSound->output()->clock(now);
  } else if (mp_pSource != nullptr) {
    dPosition = m_wallClock.clock(now);
  }
  // The sound output's clock leads, then the wall clock while streaming, then the stored position.
  // The result is capped at the duration, so a clock at 12.3 s in a 12.0 s movie reports 12.0.
  return dDuration > 0.0 ? std::min(dPosition, dDuration) : dPosition;
}

void CGraph::seekLocked(double dSeconds) {
  // When not streaming, the streams are looked up afresh, so a stopped graph still seeks the movie
  // and flushes its queued sound.
  if (mp_pSource == nullptr) {
    CSourceFilter* pSource = nullptr;
    CVMRFilter* pVMR = nullptr;
    CSoundRenderer* pSound = nullptr;
    findStreamsLocked(&pSource, &pVMR, &pSound);
    if (pSource != nullptr) pSource->movie()->seek(dSeconds);
    if (pSound != nullptr && pSound->output() != nullptr) pSound->output()->flush(dSeconds);
  } else {
    mp_pSource->movie()->seek(dSeconds);
    if (mp_pSound != nullptr && mp_pSound->output() != nullptr) mp_pSound->output()->flush(dSeconds);
  }
  // Frames decoded before the seek are never shown. The end time and the end-of-stream flags
  // restart at the target, so the movie can complete again.
  m_videoQueue.clear();
  m_wallClock.reset(dSeconds);
  // The wall clock restarts at the target, and runs only if the graph is running.
  m_wallClock.setRunning(m_eState == State_Running, clockNow());
  m_dStartPosition = dSeconds;
  m_dEndTime = dSeconds;
  m_bCompleted = false;
  m_bDecodedAll = false;
}

HRESULT CGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG*, DWORD dwStopFlags) {
  // Stop positions are not supported: any stop positioning flag gives E_NOTIMPL.
  if ((dwStopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) return E_NOTIMPL;
  const DWORD dwHow = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  if (dwHow == AM_SEEKING_NoPositioning) return S_OK;
  if (pCurrent == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Positions are in 100 ns units, so 25000000 is 2.5 s. A relative seek adds the current
  // position, and the result is clamped at 0.
  double dTarget = static_cast<double>(*pCurrent) / 1e7;
  if (dwHow == AM_SEEKING_RelativePositioning) {
    dTarget += positionLocked(clockNow());
  } else if (dwHow != AM_SEEKING_AbsolutePositioning) {
    return E_INVALIDARG;
  }
  dTarget = std::max(dTarget, 0.0);
  if (m_decodeThread.joinable()) {
    // The decoding thread owns the movie while it runs: it seeks at its next step.
    m_bSeekPending = true;
    m_dSeekTarget = dTarget;
    m_wake.notify_all();
  } else {
    // With no decoding thread, nothing else uses the movie, so the seek happens at once under the
    // lock.
    seekLocked(dTarget);
  }
  return S_OK;
}

HRESULT CGraph::GetCurrentPosition(LONGLONG* pCurrent) {
  if (pCurrent == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  *pCurrent = static_cast<LONGLONG>(std::llround(positionLocked(clockNow()) * 1e7));
  return S_OK;
}

HRESULT CGraph::GetDuration(LONGLONG* pDuration) {
  if (pDuration == nullptr) return E_POINTER;
  REFTIME dDuration = 0.0;
  // The seconds from get_Duration are converted; the result is 0 without a source filter.
  const HRESULT hr = get_Duration(&dDuration);
  *pDuration = static_cast<LONGLONG>(std::llround(dDuration * 1e7));
  return hr;
}

HRESULT CGraph::get_Duration(REFTIME* pLength) {
  if (pLength == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  *pLength = 0.0;
  for (const SFilterEntry& entry : m_filters) {
    // As in positionLocked, the last source filter in the list wins; with none the length stays 0.
    if (auto* pSource = dynamic_cast<CSourceFilter*>(entry.pFilter)) *pLength = pSource->movie()->duration();
  }
  return S_OK;
}

HRESULT CGraph::get_CurrentPosition(REFTIME* pTime) {
  if (pTime == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  *pTime = positionLocked(clockNow());
  return S_OK;
}

// --- Sound ---

HRESULT CGraph::put_Volume(LONG lVolume) {
  // Volume runs from -10000 (silent) to 0 (full) in hundredths of a decibel. Every sound renderer
  // in the graph gets it, connected or not; VFW_E_NOT_CONNECTED only means there is none.
  if (lVolume < -10000 || lVolume > 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_mutex);
  bool bFound = false;
  for (const SFilterEntry& entry : m_filters) {
    if (auto* pSound = dynamic_cast<CSoundRenderer*>(entry.pFilter)) {
      pSound->setVolume(lVolume);
      bFound = true;
    }
  }
  return bFound ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CGraph::get_Volume(LONG* plVolume) {
  if (plVolume == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The first sound renderer in the list answers.
  for (const SFilterEntry& entry : m_filters) {
    if (auto* pSound = dynamic_cast<CSoundRenderer*>(entry.pFilter)) {
      *plVolume = pSound->volume();
      return S_OK;
    }
  }
  return VFW_E_NOT_CONNECTED;
}

SDShowStats CGraph::stats() {
  std::lock_guard<std::mutex> lock(m_mutex);
  SDShowStats stats;
  stats.uiFramesPresented = m_uiPresented;
  stats.uiFramesDropped = m_uiDropped;
  // Decode errors come from the last source filter, and audio figures from the last sound renderer
  // with an output. The block length is frames over rate, so 480 frames at 48000 Hz give 0.01 s.
  for (const SFilterEntry& entry : m_filters) {
    if (auto* pSource = dynamic_cast<CSourceFilter*>(entry.pFilter)) stats.uiDecodeErrors = pSource->movie()->decodeErrors();
    auto* pSound = dynamic_cast<CSoundRenderer*>(entry.pFilter);
    if (pSound != nullptr && pSound->output() != nullptr) {
      stats.bAudioDevice = pSound->output()->isDevice();
      stats.bAudioMixer = pSound->output()->isMixer();
      stats.iAudioRate = pSound->output()->rate();
      stats.dAudioBlock = static_cast<double>(CAudioOutput::gc_iBLOCK_FRAMES) / pSound->output()->rate();
      stats.dAudioLatency = pSound->output()->latency();
    }
  }
  return stats;
}

// --- The streaming thread ---

bool CGraph::stalledLocked() const {
  // A limit of zero turns stalling off. Otherwise decoding and presenting halt once that many
  // frames have been shown.
  return m_faults.uiStallAfterFrames > 0 && m_uiPresented >= m_faults.uiStallAfterFrames;
}

// With video and sound, 2 frames queued and 1.0 s of sound pass the first test (2 < 4, 1.0 < 3.0).
// With 5 frames and 0.3 s of sound, the second test passes instead (0.3 < 0.5, 5 < 32).
bool CGraph::decodeAheadNeededLocked() const {
  if (m_bDecodedAll || stalledLocked()) return false;
  const bool bVideo = mp_pVMR != nullptr;
  CAudioOutput* pOutput = mp_pSound != nullptr ? mp_pSound->output() : nullptr;
  const double dAudioAhead = pOutput != nullptr ? pOutput->queuedSeconds() : 0.0;
  if (bVideo && m_videoQueue.size() < gc_uiVIDEO_AHEAD && dAudioAhead < gc_dAUDIO_AHEAD_MAX) return true;
  if (pOutput != nullptr && dAudioAhead < gc_dAUDIO_AHEAD && m_videoQueue.size() < gc_uiVIDEO_AHEAD_MAX) return true;
  // A stream whose frames feed neither renderer is read through to its end.
  return !bVideo && pOutput == nullptr;
}

// Never before the last packet is decoded and the queue is empty. In free-running mode that is
// enough. With sound, the output must also have played out and its clock passed the last frame's
// end. With video only the wall clock must pass it, and with neither renderer completion comes at
// once.
bool CGraph::finishedLocked(SteadyClock::time_point now) const {
  if (!m_bDecodedAll || !m_videoQueue.empty()) return false;
  if (m_bFreeRunning) return true;
  CAudioOutput* pOutput = mp_pSound != nullptr ? mp_pSound->output() : nullptr;
  if (pOutput != nullptr) return pOutput->finished() && pOutput->clock(now) >= m_dEndTime;
  return mp_pVMR == nullptr || m_wallClock.clock(now) >= m_dEndTime;
}

// The lock is held except around decodeStep and the audio hand-off, so the movie is touched
// without the lock only here. A seek asked for during that unlocked step discards the step's
// frames and runs at the next turn of the loop.
void CGraph::decodingThread() {
  Win32PrepareThread("movie decode");
  CMovie* pMovie = mp_pSource->movie();
  std::deque<SVideoFrame> decoded;
  std::vector<std::int16_t> audio;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bThreadQuit) {
    if (m_bSeekPending) {
      m_bSeekPending = false;
      seekLocked(m_dSeekTarget);
      m_wake.notify_all();
      continue;
    }
    if (m_eState == State_Stopped || !decodeAheadNeededLocked()) {
      // The sound drains without telling: look again soon.
      m_wake.wait_for(lock, gc_IDLE_WAIT);
      continue;
    }
    CAudioOutput* pOutput = mp_pSound != nullptr ? mp_pSound->output() : nullptr;
    m_bDecodeBusy = true;
    lock.unlock();
    double dAudioPts = 0.0;
    const bool bMore = pMovie->decodeStep(&decoded, &audio, &dAudioPts);
    // audio holds 16-bit samples for two channels, so the count is halved: 2048 samples make 1024
    // frames.
    if (pOutput != nullptr && !audio.empty()) pOutput->queue(audio.data(), audio.size() / 2, dAudioPts);
    if (!bMore && pOutput != nullptr) pOutput->setEndOfStream();
    audio.clear();
    lock.lock();
    m_bDecodeBusy = false;
    if (m_bSeekPending) {
      decoded.clear();
    } else {
      m_bDecodedAll = !bMore;
      for (SVideoFrame& frame : decoded) {
        // The end time follows the furthest frame end: a frame at 9.96 s lasting 0.04 s sets it to
        // 10.0. It is tracked even without a VMR, whose frames are then dropped here.
        m_dEndTime = std::max(m_dEndTime, frame.dPts + frame.dDuration);
        if (mp_pVMR != nullptr) m_videoQueue.push_back(std::move(frame));
      }
      decoded.clear();
    }
    m_wake.notify_all();
  }
  // Cleared and announced on leaving, so stopStreaming's wait sees both threads done.
  m_bDecodeBusy = false;
  m_wake.notify_all();
}

// The wait defaults to gc_IDLE_WAIT and is shortened to the time until the front frame falls due.
// In free-running mode the clock is the front frame's own time, so each frame is due at once and
// normally none is dropped.
CGraph::EPresentStep CGraph::presentStepLocked(SteadyClock::time_point now, double* pdWaitSeconds) const {
  *pdWaitSeconds = std::chrono::duration<double>(gc_IDLE_WAIT).count();
  if (m_eState != State_Running || stalledLocked() || m_bSeekPending) return EPresentStep::Wait;
  if (!m_videoQueue.empty()) {
    const SVideoFrame& front = m_videoQueue.front();
    const double dClock = m_bFreeRunning ? front.dPts : positionLocked(now);
    if (front.dPts <= dClock + gc_dDUE_TOLERANCE) {
      const bool bNextDue = m_videoQueue.size() > 1 && m_videoQueue[1].dPts <= dClock;
      return dClock - front.dPts > gc_dLATE && bNextDue ? EPresentStep::Drop : EPresentStep::Present;
    }
    *pdWaitSeconds = std::min(*pdWaitSeconds, front.dPts - dClock);
  }
  // m_bCompleted keeps completion from repeating until a seek clears it.
  if (!m_bCompleted && finishedLocked(now)) return EPresentStep::Complete;
  return EPresentStep::Wait;
}

void CGraph::presentingThread() {
  Win32PrepareThread("movie present");
  // What FFmpeg logs while a frame is converted is the movie's.
  const CMovieLogScope scope(mp_pSource->movie()->problems());
  LONG lAspectX = 0;
  LONG lAspectY = 0;
  // The aspect ratio is read once for the thread's life and passed with every frame.
  mp_pSource->movie()->aspectRatio(&lAspectX, &lAspectY);
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bThreadQuit) {
    double dWait = 0.0;
    switch (presentStepLocked(clockNow(), &dWait)) {
      case EPresentStep::Drop:
        m_videoQueue.pop_front();
        ++m_uiDropped;
        m_wake.notify_all();
        continue;
      case EPresentStep::Present: {
        // The frame leaves the queue under the lock but is presented outside it, so decoding and
        // seeks go on meanwhile. m_bPresentBusy lets stopStreaming wait for the hand-over to
        // finish.
        SVideoFrame frame = std::move(m_videoQueue.front());
        m_videoQueue.pop_front();
        m_wake.notify_all();
        CVMRFilter* pVMR = mp_pVMR;
        m_bPresentBusy = true;
        lock.unlock();
        const bool bShown = pVMR->presentFrame(frame, lAspectX, lAspectY);
        frame.pFrame.reset();
        lock.lock();
        m_bPresentBusy = false;
        m_wake.notify_all();
        // Only frames the VMR reports as shown count, both for the stats and for the stall limit.
        if (bShown) ++m_uiPresented;
        continue;
      }
      case EPresentStep::Complete:
        m_bCompleted = true;
        // EC_COMPLETE goes through the event queue, and to the notify window when one is set.
        queueEventLocked(EC_COMPLETE, 0, 0);
        m_wake.notify_all();
        continue;
      case EPresentStep::Wait:
        break;
    }
    // Sleeps until woken or until the computed wait passes; a front frame due in 4 ms gives a 4 ms
    // wait.
    m_wake.wait_for(lock, std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(dWait)));
  }
  m_bPresentBusy = false;
  m_wake.notify_all();
}

// --- The test clock ---

bool CGraph::decoderIdleLocked() const {
  // A pending seek or a running decode step is work in progress, so the decoder counts as busy.
  if (m_bDecodeBusy || m_bSeekPending) return false;
  return !m_decodeThread.joinable() || m_bThreadQuit || m_eState == State_Stopped || !decodeAheadNeededLocked();
}

// True only when no thread has work right now: the decoder is idle, no frame is being presented,
// and no frame or completion is due.
bool CGraph::settled() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!decoderIdleLocked() || m_bPresentBusy) return false;
  double dWait = 0.0;
  return presentStepLocked(clockNow(), &dWait) == EPresentStep::Wait;
}

bool CGraph::advanceTestClock(double dSeconds) {
  // The negated comparison rejects NaN as well as negative steps, and anything but the manual
  // clock is refused.
  if (!manualClock() || !(dSeconds >= 0.0)) return false;
  std::unique_lock<std::mutex> lock(m_mutex);
  const SteadyClock::time_point target =
      clockNow() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(dSeconds));
  // The clock steps from one sound hand-over to the next up to the target, letting decoding catch
  // up before each block. For example, blocks due at +10 ms and +20 ms with a 25 ms step give two
  // hand-overs, then the clock stands at +25 ms.
  for (;;) {
    CAudioOutput* pOutput = m_eState == State_Running && mp_pSound != nullptr ? mp_pSound->output() : nullptr;
    const SteadyClock::time_point next =
        pOutput != nullptr ? pOutput->nextHandOver() : SteadyClock::time_point::max();
    if (next > target) break;
    // The decoding thread reads ahead before the block is taken, as it would while the time passed.
    while (!decoderIdleLocked()) m_wake.wait_for(lock, gc_IDLE_WAIT);
    // max keeps the clock from going backward when the hand-over time has already passed.
    setTestClock(std::max(next, clockNow()));
    pOutput->handOverManual();
    m_wake.notify_all();
  }
  setTestClock(target);
  m_wake.notify_all();
  return true;
}

}  // namespace DShowInternal
