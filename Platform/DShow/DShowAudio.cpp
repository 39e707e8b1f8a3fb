// The sound renderer's output (the sound library's mixer, an SDL audio device of its own, or a null output in real
// time) and the movie clock.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/DShow/DShowInternal.h"
#include "Platform/Win32/Win32Crash.h"
#include "Platform/Win32/Win32Sdl.h"

namespace DShowInternal {

namespace {

// Queued sound is kept in a ring of this many seconds; the streaming thread queues about half a second ahead.
constexpr double gc_dRING_SECONDS = 4.0;

// The time from `from` to `to` in seconds as a double; it is negative when `to` is earlier.
double secondsBetween(SteadyClock::time_point from, SteadyClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// The ring holds gc_dRING_SECONDS * iRate stereo frames of int16 samples. At 48000 Hz that is
// 192000 frames, or 384000 samples.
CAudioOutput::CAudioOutput(int iRate, EDShowAudioOutput eOutput, const SPlatformPcmInput* pMixer)
    : m_iRate(iRate), m_ring(static_cast<size_t>(gc_dRING_SECONDS * iRate) * 2, 0) {
  if (pMixer != nullptr) {
    mp_pMixer = pMixer->pInput;
    m_dMixerLatency = pMixer->dLatency;
  }
  // The mixer holds the program's sound device: a device of the movie's own is opened only without it.
  if (eOutput == EDShowAudioOutput::Device && mp_pMixer == nullptr) {
    if (Win32InitSdlSubSystem(SDL_INIT_AUDIO) == 0) {
      m_bSdlAudio = true;
      SDL_AudioSpec want{};
      want.freq = iRate;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = gc_iBLOCK_FRAMES;
      want.callback = &CAudioOutput::deviceCallback;
      want.userdata = this;
      m_uiDevice = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
    // Failing to get a device is not an error: the output falls back to the real-time null thread
    // below, so the clock still advances.
    if (m_uiDevice == 0) {
      std::fprintf(stderr, "DirectShow stand-in: no audio device for the movie's sound (%s); it plays silently\n",
                   m_bSdlAudio ? SDL_GetError() : "no audio driver");
      if (m_bSdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
      m_bSdlAudio = false;
    }
  }
  // Manual output starts no thread; whoever drives it calls nextHandOver and handOverManual.
  if (eOutput == EDShowAudioOutput::Manual) {
    m_bManual = true;
    m_manualBlock.resize(static_cast<size_t>(gc_iBLOCK_FRAMES) * 2);
  } else if (m_uiDevice == 0) {
    m_null = std::thread(&CAudioOutput::nullThread, this);
  }
}

CAudioOutput::~CAudioOutput() {
  // The device is closed first, so its callback can no longer run fill while the rest of the
  // object is torn down.
  if (m_uiDevice != 0) {
    SDL_CloseAudioDevice(m_uiDevice);
  }
  if (m_bSdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // m_bQuit is set under the mutex, so the null thread cannot miss the flag between its check and
  // its wait.
  if (m_null.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_bQuit = true;
    }
    m_nullWake.notify_all();
    m_null.join();
  }
}

void CAudioOutput::setRunning(bool bRunning) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bRunning == bRunning) return;
    if (!bRunning) {
      // The pause fixes the clock at its current value, and the floor keeps it from reading lower
      // when play resumes.
      m_dPaused = clockLocked(clockNow());
      m_dFloor = m_dPaused;
    } else {
      // What was handed over before the pause is taken as heard; the clock goes on from where it stood.
      m_bHandedOver = false;
      m_uiTakenBeforeLast = m_uiTaken;
      m_uiLastFrames = 0;
      m_tDrained = clockNow();
      m_dDrained = m_dPaused;
      m_tNextHandOver = m_tDrained;
    }
    m_bRunning = bRunning;
  }
  // The device is paused or the null thread woken after the mutex is released, since the device
  // callback and the null thread both take that mutex.
  if (m_bManual) return;
  if (m_uiDevice != 0) {
    SDL_PauseAudioDevice(m_uiDevice, bRunning ? 0 : 1);
  } else {
    m_nullWake.notify_all();
  }
}

void CAudioOutput::setVolume(LONG lVolume) {
  // The volume is in hundredths of a decibel. For example, -2000 gives 10^-1 = 0.1, -10000 or
  // lower gives silence, and positive values are capped at 1.
  const float fGain = lVolume <= -10000 ? 0.0f : std::pow(10.0f, static_cast<float>(lVolume) / 2000.0f);
  m_fGain.store(std::min(fGain, 1.0f));
}

void CAudioOutput::queue(const std::int16_t* pSamples, size_t uiFrames, double dPts) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bBaseSet) {
    // The clock counts from the first frame queued after a flush.
    m_bBaseSet = true;
    m_dBasePts = dPts;
    m_dFloor = std::max(m_dFloor, dPts);
  }
  m_bDrained = false;
  const size_t uiCapacity = m_ring.size() / 2;
  // Frames beyond the free space in the ring are dropped. The copy below wraps, so it is done in
  // at most two runs.
  uiFrames = std::min(uiFrames, uiCapacity - m_uiQueued);
  size_t uiWrite = (m_uiRead + m_uiQueued) % uiCapacity;
  for (size_t i = 0; i < uiFrames;) {
    const size_t uiRun = std::min(uiFrames - i, uiCapacity - uiWrite);
    std::memcpy(&m_ring[uiWrite * 2], pSamples + i * 2, uiRun * 2 * sizeof(std::int16_t));
    i += uiRun;
    uiWrite = (uiWrite + uiRun) % uiCapacity;
  }
  m_uiQueued += uiFrames;
}

double CAudioOutput::queuedSeconds() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<double>(m_uiQueued) / m_iRate;
}

void CAudioOutput::flush(double dPts) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_uiRead = 0;
  m_uiQueued = 0;
  m_bEndOfStream = false;
  m_bBaseSet = false;
  m_dBasePts = dPts;
  m_uiTaken = 0;
  m_uiTakenBeforeLast = 0;
  m_uiLastFrames = 0;
  m_bHandedOver = false;
  m_dFloor = dPts;
  m_dPaused = dPts;
  m_bDrained = false;
}

void CAudioOutput::setEndOfStream() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bEndOfStream = true;
}

bool CAudioOutput::finished() {
  std::lock_guard<std::mutex> lock(m_mutex);
  clockLocked(clockNow());
  return m_bDrained;
}

// The clock value is in the media's seconds.
double CAudioOutput::clock(SteadyClock::time_point now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return clockLocked(now);
}

double CAudioOutput::clockLocked(SteadyClock::time_point now) {
  if (!m_bRunning) return m_dPaused;
  double dValue = m_dFloor;
  // dLastEnd is how long after its hand-over the last block's final frame is heard.
  const double dLastEnd = static_cast<double>(m_uiLastFrames) / m_iRate + latency();
  if (m_bHandedOver) {
    // The last block with queued frames starts to be heard one block (the latency) after its hand-over; the frames
    // before it were heard up to then.
    const double dSince = secondsBetween(m_tLast, now);
    // For example, with a base of 10 s, 96000 frames taken before the last block at 48000 Hz, and
    // latency L: at the hand-over the clock reads 12 - L, and it then advances with the wall clock
    // by at most the block's length.
    dValue = std::max(dValue, m_dBasePts + static_cast<double>(m_uiTakenBeforeLast) / m_iRate +
                                  std::min(dSince, dLastEnd) - latency());
  }
  if (m_bEndOfStream && m_uiQueued == 0 && (!m_bHandedOver || secondsBetween(m_tLast, now) >= dLastEnd)) {
    // Every frame has been heard: the clock goes on with the wall clock from then.
    if (!m_bDrained) {
      m_bDrained = true;
      if (m_bHandedOver) {
        m_tDrained = m_tLast + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(dLastEnd));
        m_dDrained = m_dBasePts + static_cast<double>(m_uiTaken) / m_iRate;
      } else {
        m_tDrained = now;
        m_dDrained = dValue;
      }
    }
    dValue = std::max(dValue, m_dDrained + secondsBetween(m_tDrained, now));
  }
  // Each result becomes the floor for the next, so the clock never moves backwards.
  m_dFloor = dValue;
  return dValue;
}

// Runs on the device callback, the null thread or handOverManual, and fills exactly iFrames
// frames. Anything the ring cannot supply is silence.
void CAudioOutput::fill(std::int16_t* pOut, int iFrames) {
  const SteadyClock::time_point now = clockNow();
  double dMediaTime = 0.0;
  bool bPlaying = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    bPlaying = m_bRunning;
    // Taken before this block's frames are counted, so the observer receives the media time of
    // pOut's first frame.
    dMediaTime = m_dBasePts + static_cast<double>(m_uiTaken) / m_iRate;
    const size_t uiCapacity = m_ring.size() / 2;
    const size_t uiFrames = m_bRunning ? std::min(static_cast<size_t>(iFrames), m_uiQueued) : 0;
    const float fGain = m_fGain.load();
    for (size_t i = 0; i < uiFrames; ++i) {
      const size_t uiAt = ((m_uiRead + i) % uiCapacity) * 2;
      // The gain is at most 1, so a scaled sample stays within int16.
      pOut[i * 2] = static_cast<std::int16_t>(std::lrint(m_ring[uiAt] * fGain));
      pOut[i * 2 + 1] = static_cast<std::int16_t>(std::lrint(m_ring[uiAt + 1] * fGain));
    }
    std::memset(pOut + uiFrames * 2, 0, (static_cast<size_t>(iFrames) - uiFrames) * 2 * sizeof(std::int16_t));
    if (uiFrames > 0) {
      // Taken as heard from the previous hand-over's end, so the clock never jumps back.
      clockLocked(now);
      m_tLast = now;
      m_uiTakenBeforeLast = m_uiTaken;
      m_uiLastFrames = static_cast<unsigned int>(uiFrames);
      m_bHandedOver = true;
      m_uiTaken += uiFrames;
      m_uiRead = (m_uiRead + uiFrames) % uiCapacity;
      m_uiQueued -= uiFrames;
    }
  }
  // The whole block goes on, its silence too, so the mixer's input keeps time with this clock.
  if (mp_pMixer != nullptr && bPlaying) mp_pMixer->write(pOut, static_cast<unsigned int>(iFrames));
  notifyAudioObserver(pOut, static_cast<unsigned int>(iFrames), m_iRate, now, dMediaTime);
}

SteadyClock::time_point CAudioOutput::nextHandOver() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // time_point::max means no hand-over is due, either because the output is not manual or because
  // it is paused.
  return m_bManual && m_bRunning ? m_tNextHandOver : SteadyClock::time_point::max();
}

void CAudioOutput::handOverManual() {
  fill(m_manualBlock.data(), gc_iBLOCK_FRAMES);
  std::lock_guard<std::mutex> lock(m_mutex);
  // The schedule advances by one block period from the previous due time rather than from now, so
  // lateness does not add up.
  m_tNextHandOver += std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(static_cast<double>(gc_iBLOCK_FRAMES) / m_iRate));
}

void CAudioOutput::deviceCallback(void* pUser, std::uint8_t* pStream, int iLength) {
  static_cast<CAudioOutput*>(pUser)->fill(reinterpret_cast<std::int16_t*>(pStream),
                                          iLength / static_cast<int>(2 * sizeof(std::int16_t)));
}

void CAudioOutput::nullThread() {
  Win32PrepareThread("movie sound");
  std::vector<std::int16_t> block(static_cast<size_t>(gc_iBLOCK_FRAMES) * 2);
  const auto period = std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(static_cast<double>(gc_iBLOCK_FRAMES) / m_iRate));
  SteadyClock::time_point next = SteadyClock::now();
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bQuit) {
    if (!m_bRunning) {
      // After a pause the schedule restarts from now, so no backlog of blocks is filled in a
      // burst.
      m_nullWake.wait(lock);
      next = SteadyClock::now();
      continue;
    }
    // A wake for quitting or pausing goes back to the loop's checks. A timeout falls through to
    // fill one block in real time.
    if (m_nullWake.wait_until(lock, next, [this] { return m_bQuit || !m_bRunning; })) continue;
    next += period;
    // fill takes m_mutex itself, so the lock is released around the call.
    lock.unlock();
    fill(block.data(), gc_iBLOCK_FRAMES);
    lock.lock();
  }
}

void CWallClock::reset(double dPts) {
  m_dValue = dPts;
  m_tStart = clockNow();
}

void CWallClock::setRunning(bool bRunning, SteadyClock::time_point now) {
  if (bRunning == m_bRunning) return;
  // The elapsed time is folded into m_dValue before the state flips, so the clock keeps its value
  // across a pause.
  m_dValue = clock(now);
  m_tStart = now;
  m_bRunning = bRunning;
}

double CWallClock::clock(SteadyClock::time_point now) const {
  return m_bRunning ? m_dValue + secondsBetween(m_tStart, now) : m_dValue;
}

}  // namespace DShowInternal
