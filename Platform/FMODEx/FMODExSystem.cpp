// The System of the sound library stand-in: creation, the outputs, sounds, groups and playSound.
#include <SDL.h>
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Common/PlatformFiles.h"
#include "Platform/FMODEx/FMODExInternal.h"
#include "Platform/Win32/Win32Crash.h"
#include "Platform/Win32/Win32Sdl.h"

using namespace FMODExInternal;

namespace {

// Counts systems made by System_Create and not yet released; FMOD_Memory_Initialize refuses while
// it is above zero, and it is atomic because it is read and changed without any system's lock.
std::atomic<int> g_iSystemsAlive{0};
// SDL's audio thread, which runs the mix, is named for crash reports on its first call.
thread_local bool t_bMixerThreadNamed = false;

// System_Create hands out a SystemState as the System, so every method recovers its state with
// this cast.
SystemState& state(FMOD::System* pSystem) { return *static_cast<SystemState*>(pSystem); }

// SDL's audio thread: mixes straight into the system's own device block, so nothing is allocated here.
void deviceCallback(void* pUser, Uint8* pStream, int iLength) {
  // The flag is per thread, so the naming call runs once for the thread that calls back, not on
  // every callback.
  if (!t_bMixerThreadNamed) {
    Win32NameThread("mixer");
    t_bMixerThreadNamed = true;
  }
  SystemState& system = *static_cast<SystemState*>(pUser);
  std::int16_t* pOut = reinterpret_cast<std::int16_t*>(pStream);
  // Each frame is two 16-bit samples (stereo, as openDevice asks), so 4 bytes make a frame: a
  // 4096-byte request is 1024 frames.
  int iFrames = iLength / static_cast<int>(2 * sizeof(std::int16_t));
  // A request can be larger than the fixed device block, so it is mixed in pieces: with a
  // 256-frame block, 1024 frames take four passes of runOutput.
  while (iFrames > 0) {
    const int iBlock = std::min(iFrames, gc_iMIX_BLOCK_FRAMES);
    system.runOutput(system.afDeviceBlock, iBlock, nullptr);
    for (int i = 0; i < 2 * iBlock; ++i) {
      // Clamping before scaling makes loud samples saturate instead of wrapping: 1.5 becomes 32767
      // and -2.0 becomes -32767; lrint rounds to the nearest step.
      pOut[i] = static_cast<std::int16_t>(std::lrint(std::clamp(system.afDeviceBlock[i], -1.0f, 1.0f) * 32767.0f));
    }
    pOut += 2 * iBlock;
    iFrames -= iBlock;
  }
}

// Opens the SDL device, paused; 0 (with one line on standard error) when there is none. Called without the
// system's lock.
SDL_AudioDeviceID openDevice(SystemState& system, int* piBufferFrames) {
  // An injected fault makes the system behave as on a machine with no device, so the null output
  // path can be exercised.
  if (faultSet(FMODEX_FAULT_NO_DEVICE)) {
    std::fprintf(stderr, "FMODEx: no audio device (injected); the mix goes to the null output\n");
    return 0;
  }
  // A failed driver start leaves nothing to undo, so it returns straight away.
  if (Win32InitSdlSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "FMODEx: no audio driver (%s); the mix goes to the null output\n", SDL_GetError());
    return 0;
  }
  SDL_AudioSpec want = {};
  want.freq = system.iRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = gc_iDEVICE_BUFFER_FRAMES;
  want.callback = &deviceCallback;
  want.userdata = &system;
  SDL_AudioSpec have = {};
  // With no changes allowed, SDL converts to the asked rate, 16-bit format and two channels, which
  // is what deviceCallback's byte-to-frame arithmetic assumes.
  const SDL_AudioDeviceID uiDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (uiDevice == 0) {
    std::fprintf(stderr, "FMODEx: no audio device (%s); the mix goes to the null output\n", SDL_GetError());
    // The subsystem started above is stopped again here, because release only quits it when
    // bAudioSubsystem is set, and init sets that only for a nonzero device.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  *piBufferFrames = have.samples;
  // The buffer size is written only on success; on every failure the caller's value stays as it
  // was.
  return uiDevice;
}

// Shared by createSound and createStream: checks the arguments, builds a byte source over memory
// or a file window, then either opens a stream feed or decodes a whole sample, and finally
// registers the SoundState under the lock, handing out a pointer the system owns until release.
FMOD_RESULT createSoundCommon(SystemState& system, const char* pNameOrData, FMOD_MODE eMode,
                              FMOD_CREATESOUNDEXINFO* pExInfo, bool bStream, FMOD::Sound** ppSound) {
  // Cleared first, so whatever it holds afterwards comes from this call.
  lastProblem().clear();
  if (ppSound == nullptr || pNameOrData == nullptr) {
    return FMOD_ERR_INVALID_PARAM;
  }
  *ppSound = nullptr;
  // A structure whose cbsize differs from this build's size is refused outright, so fields are
  // never read from a smaller or larger layout.
  if (pExInfo != nullptr && pExInfo->cbsize != static_cast<int>(sizeof(FMOD_CREATESOUNDEXINFO))) {
    return FMOD_ERR_INVALID_PARAM;
  }
  {
    // The lock is held only to read the flag; the slow file opening and decoding below run without
    // it.
    std::lock_guard<std::mutex> guard(system.lock);
    if (!system.bInitialized) {
      return FMOD_ERR_UNINITIALIZED;
    }
  }
  if (faultSet(FMODEX_FAULT_SOUND_OPEN)) {
    return FMOD_ERR_FILE_NOTFOUND;
  }
  // FMOD_CREATESTREAM in the mode turns createSound into a stream as well, so both entry points
  // reach the same path.
  bStream = bStream || (eMode & FMOD_CREATESTREAM) != 0;
  std::unique_ptr<ByteSource> pSource;
  FMOD_RESULT eResult = FMOD_OK;
  // Either memory flag reads from the caller's bytes; the two differ only in whether a stream gets
  // its own copy.
  if ((eMode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0) {
    if (pExInfo == nullptr || pExInfo->length == 0) {
      return FMOD_ERR_INVALID_PARAM;
    }
    // A sample is decoded at once, so only a stream of copied memory needs its own copy.
    const bool bCopy = bStream && (eMode & FMOD_OPENMEMORY_POINT) == 0;
    pSource = makeMemorySource(pNameOrData, pExInfo->length, bCopy);
  } else {
    const std::int64_t iOffset = pExInfo != nullptr ? pExInfo->fileoffset : 0;
    const std::int64_t iLength = pExInfo != nullptr ? pExInfo->length : 0;
    pSource = makeFileWindowSource(hostPath(pNameOrData), iOffset, iLength, &eResult);
    if (pSource == nullptr) {
      return eResult;
    }
  }
  // A stream's decoder runs on its feed's thread from the first play on; a sample is decoded here, without
  // the lock.
  std::unique_ptr<StreamFeed> pFeed;
  std::unique_ptr<Decoder> pSampleDecoder;
  if (bStream) {
    pFeed = StreamFeed::open(std::move(pSource), (eMode & FMOD_LOOP_NORMAL) != 0, &eResult);
  } else {
    // Samples open with ECut::Refused where a feed's decoder uses ECut::Played; bCutShort below
    // records what the decoder then reports.
    pSampleDecoder = Decoder::open(std::move(pSource), Decoder::ECut::Refused, &eResult);
  }
  // Only one of the two was attempted, so both being null means that open failed and eResult
  // carries its error.
  if (pFeed == nullptr && pSampleDecoder == nullptr) {
    return eResult;
  }
  const Decoder& decoder = pFeed != nullptr ? pFeed->decoder() : *pSampleDecoder;
  auto pSound = std::make_unique<SoundState>();
  pSound->pSystem = &system;
  pSound->eMode = eMode;
  pSound->bStream = bStream;
  pSound->iChannels = decoder.channels();
  pSound->iRate = decoder.rate();
  // A positive defaultfrequency overrides the file's rate: 22050 on a 44100 file makes each new
  // voice start at 22050; zero or a negative value falls back to the decoder's rate.
  pSound->fDefaultFrequency = static_cast<float>(
      pExInfo != nullptr && pExInfo->defaultfrequency > 0 ? pExInfo->defaultfrequency : decoder.rate());
  pSound->pUserData = pExInfo != nullptr ? pExInfo->userdata : nullptr;
  pSound->bCutShort = decoder.cutShort();
  if (bStream) {
    // A stream's length is what the file declares, since nothing is decoded yet; a sample's length
    // is counted from what was actually decoded.
    pSound->iLengthFrames = decoder.declaredFrames();
    pSound->pStream = std::move(pFeed);
  } else {
    pSound->samples = pSampleDecoder->readAll();
    // The sample buffer is interleaved, so frames are samples divided by channels: 88200 floats of
    // stereo give 44100 frames.
    pSound->iLengthFrames = static_cast<std::int64_t>(pSound->samples.size()) / pSound->iChannels;
  }
  // The sound becomes visible to isSoundLocked and playSound only once it is in this list.
  std::lock_guard<std::mutex> guard(system.lock);
  *ppSound = pSound.get();
  system.sounds.push_back(std::move(pSound));
  return FMOD_OK;
}

}  // namespace

namespace FMODExInternal {

// Every handle and the master group point back to this system, which is how findVoiceLocked turns
// away a handle from another system.
SystemState::SystemState() {
  master.pSystem = this;
  master.name = "FMOD master group";
  for (ChannelHandle& handle : handles) {
    handle.pSystem = this;
  }
}

// Resamplers outlive voice reuse (playSound keeps them across plays), so they are freed only here.
SystemState::~SystemState() {
  for (Voice& voice : voices) {
    if (voice.pResampler != nullptr) {
      src_delete(voice.pResampler);
    }
  }
}

// A handle is live only if it is this system's, its index is in range, and its voice is active and
// still bound to it; a handle whose voice was stopped and then taken by another handle yields
// null. The caller holds the lock.
Voice* SystemState::findVoiceLocked(const FMOD::Channel* pChannel) {
  const ChannelHandle* pHandle = static_cast<const ChannelHandle*>(pChannel);
  if (pHandle == nullptr || pHandle->pSystem != this || pHandle->iVoice < 0 ||
      pHandle->iVoice >= gc_iMAX_SOFTWARE_CHANNELS) {
    return nullptr;
  }
  Voice& voice = voices[pHandle->iVoice];
  return voice.bActive && voice.pHandle == pHandle ? &voice : nullptr;
}

// The master group is a member rather than a list entry, so it is matched first; other groups are
// found by a linear search.
bool SystemState::isGroupLocked(const FMOD::ChannelGroup* pGroup) {
  if (pGroup == &master) {
    return true;
  }
  return std::any_of(groups.begin(), groups.end(), [&](const auto& p) { return p.get() == pGroup; });
}

bool SystemState::isSoundLocked(const FMOD::Sound* pSound) {
  return std::any_of(sounds.begin(), sounds.end(), [&](const auto& p) { return p.get() == pSound; });
}

// Closing lets libsndfile finish the WAV file; clearing the pointer makes a second call do
// nothing.
void SystemState::shutdownOutputLocked() {
  if (pWavFile != nullptr) {
    sf_close(static_cast<SNDFILE*>(pWavFile));
    pWavFile = nullptr;
  }
}

}  // namespace FMODExInternal

// Only checks and refuses: the pool is never used, a system already alive makes the call fail, and
// the pool must be at least 1 << 20 = 1048576 bytes.
FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK, FMOD_MEMORY_REALLOCCALLBACK,
                                   FMOD_MEMORY_FREECALLBACK, FMOD_MEMORY_TYPE) {
  if (faultSet(FMODEX_FAULT_MEMORY)) {
    return FMOD_ERR_MEMORY;
  }
  if (g_iSystemsAlive.load() > 0) {
    return FMOD_ERR_INITIALIZATION;
  }
  if (poolmem == nullptr || poollen < (1 << 20)) {
    return FMOD_ERR_INVALID_PARAM;
  }
  return FMOD_OK;
}

FMOD_RESULT FMOD::System_Create(FMOD::System** system) {
  if (system == nullptr) {
    return FMOD_ERR_INVALID_PARAM;
  }
  *system = nullptr;
  // Faults named by the environment are added to those already set, on every creation.
  FMODExSetFaults(FMODExGetFaults() | environmentFaults());
  if (faultSet(FMODEX_FAULT_CREATE)) {
    return FMOD_ERR_MEMORY;
  }
  *system = new SystemState();
  // Counted only once the system exists, so a failed creation leaves the count untouched.
  g_iSystemsAlive.fetch_add(1);
  return FMOD_OK;
}

FMOD_RESULT FMOD_System_Create(FMOD::System** system) { return FMOD::System_Create(system); }

// Teardown order matters: the sink goes, the device closes without the lock, voices stop and
// inputs detach under the lock, the sounds are destroyed after it, and only then is the state
// deleted.
FMOD_RESULT FMOD::System::release() {
  SystemState* pSystem = &state(this);
  PlatformRemovePcmSink(&pSystem->pcmSink);
  // The device's thread takes the lock in its callback: close the device first, without the lock.
  if (pSystem->uiDevice != 0) {
    SDL_CloseAudioDevice(pSystem->uiDevice);
    pSystem->uiDevice = 0;
  }
  // A stream's decoder thread may be inside a slow read: the sounds go after the lock is let go.
  std::vector<std::unique_ptr<SoundState>> sounds;
  {
    std::lock_guard<std::mutex> guard(pSystem->lock);
    for (Voice& voice : pSystem->voices) {
      if (voice.bActive) {
        pSystem->stopVoiceLocked(voice);
      }
    }
    pSystem->shutdownOutputLocked();
    // A movie still writing to an input is not told: its writes are dropped from now on.
    for (const std::shared_ptr<PcmInput>& pInput : pSystem->pcmInputs) {
      pInput->detach();
    }
    pSystem->pcmInputs.clear();
    sounds.swap(pSystem->sounds);
    pSystem->groups.clear();
  }
  // Each stream's feed is destroyed here, and its destructor stops and joins its decoder thread,
  // so this can wait on a slow read.
  sounds.clear();
  // Matches the SDL start made by a successful openDevice; failed opens have already quit it
  // themselves.
  if (pSystem->bAudioSubsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  delete pSystem;
  // Once this reaches zero, FMOD_Memory_Initialize is accepted again.
  g_iSystemsAlive.fetch_sub(1);
  return FMOD_OK;
}

FMOD_RESULT FMOD::System::setPluginPath(const char* path) {
  if (path == nullptr) {
    return FMOD_ERR_INVALID_PARAM;
  }
  std::lock_guard<std::mutex> guard(state(this).lock);
  state(this).pluginPath = path;
  return FMOD_OK;
}

// No plugins are ever present: the count is zero and lookups report FMOD_ERR_PLUGIN_MISSING after
// clearing their outputs.
FMOD_RESULT FMOD::System::getNumPlugins(FMOD_PLUGINTYPE, int* numplugins) {
  if (numplugins == nullptr) {
    return FMOD_ERR_INVALID_PARAM;
  }
  *numplugins = 0;
  return FMOD_OK;
}

FMOD_RESULT FMOD::System::getPluginHandle(FMOD_PLUGINTYPE, int, unsigned int* handle) {
  if (handle != nullptr) {
    *handle = 0;
  }
  return FMOD_ERR_PLUGIN_MISSING;
}

FMOD_RESULT FMOD::System::getPluginInfo(unsigned int, FMOD_PLUGINTYPE*, char* name, int namelen, unsigned int*) {
  if (name != nullptr && namelen > 0) {
    name[0] = '\0';
  }
  return FMOD_ERR_PLUGIN_MISSING;
}

// Must come before init; playSound searches only the first iSoftwareChannels voices, so this caps
// how many play at once.
FMOD_RESULT FMOD::System::setSoftwareChannels(int numsoftwarechannels) {
  SystemState& system = state(this);
  if (faultSet(FMODEX_FAULT_CHANNELS)) {
    return FMOD_ERR_INITIALIZED;
  }
  std::lock_guard<std::mutex> guard(system.lock);
  if (system.bInitialized) {
    return FMOD_ERR_INITIALIZED;
  }
  if (numsoftwarechannels < 1 || numsoftwarechannels > gc_iMAX_SOFTWARE_CHANNELS) {
    return FMOD_ERR_INVALID_PARAM;
  }
  system.iSoftwareChannels = numsoftwarechannels;
  return FMOD_OK;
}

// Allowed only before init; the ranges are checked before the format, so an out-of-range rate
// gives FMOD_ERR_INVALID_PARAM even with a wrong format.
FMOD_RESULT FMOD::System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels,
                                            int maxinputchannels, FMOD_DSP_RESAMPLER resamplemethod) {
  SystemState& system = state(this);
  std::lock_guard<std::mutex> guard(system.lock);
  if (system.bInitialized) {
    return FMOD_ERR_INITIALIZED;
  }
  if (samplerate < 8000 || samplerate > 192000 || (numoutputchannels != 0 && numoutputchannels != 2) ||
      maxinputchannels < 1 || maxinputchannels > gc_iMAX_INPUT_CHANNELS) {
    return FMOD_ERR_INVALID_PARAM;
  }
  if (format != FMOD_SOUND_FORMAT_PCM16) {
    return FMOD_ERR_UNSUPPORTED;
  }
  system.iRate = samplerate;
  system.iMaxInputChannels = maxinputchannels;
  system.eResampler = resamplemethod;
  return FMOD_OK;
}

// The format, channel count and bit depth are fixed, so they are reported as constants whatever
// was asked.
FMOD_RESULT FMOD::System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                            int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits) {
  SystemState& system = state(this);
  std::lock_guard<std::mutex> guard(system.lock);
  if (samplerate != nullptr) *samplerate = system.iRate;
  if (format != nullptr) *format = FMOD_SOUND_FORMAT_PCM16;
  if (numoutputchannels != nullptr) *numoutputchannels = 2;
  if (maxinputchannels != nullptr) *maxinputchannels = system.iMaxInputChannels;
  if (resamplemethod != nullptr) *resamplemethod = system.eResampler;
  if (bits != nullptr) *bits = 16;
  return FMOD_OK;
}

// maxchannels is checked for range but not stored; iSoftwareChannels limits the voices instead.
FMOD_RESULT FMOD::System::init(int maxchannels, FMOD_INITFLAGS, void*) {
  SystemState& system = state(this);
  if (maxchannels < 1 || maxchannels > 4093) {
    return FMOD_ERR_INVALID_PARAM;
  }
  {
    std::lock_guard<std::mutex> guard(system.lock);
    if (system.bInitialized) {
      return FMOD_ERR_INITIALIZED;
    }
  }
  if (faultSet(FMODEX_FAULT_INIT)) {
    return FMOD_ERR_OUTPUT_INIT;
  }
  std::string wavPath;
  // Whatever the output, a non-empty path makes init open a 16-bit stereo WAV at the system rate
  // for the mix.
  EFMODExOutput eOutput = chosenOutput(&wavPath);
  std::unique_lock<std::mutex> guard(system.lock);
  if (!wavPath.empty()) {
    SF_INFO info = {};
    info.samplerate = system.iRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Written through a descriptor of a regular file: a pipe or a device in its place is refused, never waited on.
    SPlatformFileProblem problem;
    const int iFd = PlatformOpenFileForWriting(wavPath.c_str(), &problem);
    SNDFILE* pWav = iFd >= 0 ? sf_open_fd(iFd, SFM_WRITE, &info, SF_TRUE) : nullptr;
    if (pWav == nullptr) {
      // If the descriptor opened, libsndfile's last open error explains the failure; otherwise the
      // platform's file problem does.
      const std::string why = iFd >= 0 ? sf_strerror(nullptr) : "it " + PlatformDescribeFileProblem(problem);
      std::fprintf(stderr, "FMODEx: cannot write the mix to [%s]: %s\n", wavPath.c_str(), why.c_str());
    } else {
      // Clipping makes libsndfile clamp out-of-range floats when it converts them to 16-bit,
      // instead of letting them wrap.
      sf_command(pWav, SFC_SET_CLIPPING, nullptr, SF_TRUE);
      system.pWavFile = pWav;
    }
  }
  system.bInitialized = true;
  system.uiMixedFrames = 0;
  // Until the device outcome is known below, the system reads as initialized with the null output.
  system.eOutput = EFMODExOutput::Null;
  system.lastNullMix = std::chrono::steady_clock::now();
  // SDL holds its device lock around the callback, which takes this lock: the device opens without it.
  guard.unlock();
  int iBufferFrames = 0;
  const SDL_AudioDeviceID uiDevice = eOutput == EFMODExOutput::Device ? openDevice(system, &iBufferFrames) : 0;
  guard.lock();
  // A failed device open falls back to the null output, so init still succeeds.
  if (uiDevice == 0 && eOutput == EFMODExOutput::Device) {
    eOutput = EFMODExOutput::Null;
  }
  system.eOutput = eOutput;
  system.uiDevice = uiDevice;
  system.bAudioSubsystem = uiDevice != 0;
  system.iDeviceBufferFrames = iBufferFrames;
  // The clock restarts after the device open, so the time it took is not owed to the null mix on
  // the next update.
  system.lastNullMix = std::chrono::steady_clock::now();
  guard.unlock();
  if (uiDevice != 0) {
    // The device opened paused and starts only now, after its state is published and the lock is
    // free for the callback.
    SDL_PauseAudioDevice(uiDevice, 0);
  }
  PlatformInstallPcmSink(&system.pcmSink);
  return FMOD_OK;
}

FMOD_RESULT FMOD::System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale) {
  SystemState& system = state(this);
  std::lock_guard<std::mutex> guard(system.lock);
  system.afSettings3D[0] = dopplerscale;
  system.afSettings3D[1] = distancefactor;
  system.afSettings3D[2] = rolloffscale;
  return FMOD_OK;
}

FMOD_RESULT FMOD::System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale) {
  SystemState& system = state(this);
  std::lock_guard<std::mutex> guard(system.lock);
  if (dopplerscale != nullptr) *dopplerscale = system.afSettings3D[0];
  if (distancefactor != nullptr) *distancefactor = system.afSettings3D[1];
  if (rolloffscale != nullptr) *rolloffscale = system.afSettings3D[2];
  return FMOD_OK;
}

// For the null output, update mixes as many frames as real time has passed since lastNullMix; for
// the other outputs iFrames stays 0.
FMOD_RESULT FMOD::System::update() {
  countCall(EFMODExCall::SystemUpdate);
  SystemState& system = state(this);
  int iFrames = 0;
  {
    std::lock_guard<std::mutex> guard(system.lock);
    if (!system.bInitialized) {
      return FMOD_ERR_UNINITIALIZED;
    }
    if (system.eOutput == EFMODExOutput::Null) {
      const auto now = std::chrono::steady_clock::now();
      // Capped at 10 seconds, so a long stall cannot ask for an unbounded mix.
      const double dSeconds = std::min(std::chrono::duration<double>(now - system.lastNullMix).count(), 10.0);
      iFrames = static_cast<int>(dSeconds * system.iRate);
      // The clock advances by exactly the frames mixed, so the truncated remainder carries over:
      // at 48000 Hz, 0.01051 s gives 504 frames and moves the clock by 0.0105 s, keeping 0.00001 s
      // for next time.
      system.lastNullMix += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(static_cast<double>(iFrames) / system.iRate));
      // At the cap the excess time is dropped rather than carried, so the next update starts
      // fresh.
      if (dSeconds >= 10.0) {
        system.lastNullMix = now;
      }
    }
  }
  // Scratch space for one mix block of stereo floats, on the stack.
  float afBlock[gc_iMIX_BLOCK_FRAMES * 2];
  system.runOutput(nullptr, iFrames, afBlock);
  system.dropPlayedInputs();
  return FMOD_OK;
}

FMOD_RESULT FMOD::System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                      Sound** sound) {
  countCall(EFMODExCall::SystemCreateSound);
  return createSoundCommon(state(this), name_or_data, mode, exinfo, false, sound);
}

FMOD_RESULT FMOD::System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                       Sound** sound) {
  countCall(EFMODExCall::SystemCreateStream);
  return createSoundCommon(state(this), name_or_data, mode, exinfo, true, sound);
}

// A null name becomes empty; the group is owned by the system until release.
FMOD_RESULT FMOD::System::createChannelGroup(const char* name, ChannelGroup** channelgroup) {
  if (channelgroup == nullptr) {
    return FMOD_ERR_INVALID_PARAM;
  }
  SystemState& system = state(this);
  auto pGroup = std::make_unique<GroupState>();
  pGroup->pSystem = &system;
  pGroup->name = name != nullptr ? name : "";
  std::lock_guard<std::mutex> guard(system.lock);
  *channelgroup = pGroup.get();
  system.groups.push_back(std::move(pGroup));
  return FMOD_OK;
}

// The master group is a member with a fixed address, so no lock is taken.
FMOD_RESULT FMOD::System::getMasterChannelGroup(ChannelGroup** channelgroup) {
  if (channelgroup == nullptr) {
    return FMOD_ERR_INVALID_PARAM;
  }
  *channelgroup = &state(this).master;
  return FMOD_OK;
}

// Only FMOD_CHANNEL_FREE is supported; the sound must be one this system created and still holds.
FMOD_RESULT FMOD::System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel) {
  countCall(EFMODExCall::SystemPlaySound);
  SystemState& system = state(this);
  if (channel != nullptr) {
    *channel = nullptr;
  }
  if (channelid != FMOD_CHANNEL_FREE) {
    return FMOD_ERR_UNSUPPORTED;
  }
  std::lock_guard<std::mutex> guard(system.lock);
  if (!system.bInitialized) {
    return FMOD_ERR_UNINITIALIZED;
  }
  if (sound == nullptr || !system.isSoundLocked(sound)) {
    return FMOD_ERR_INVALID_PARAM;
  }
  SoundState& soundState = *static_cast<SoundState*>(sound);
  // A stream has one feed, so playing it again stops every voice using it before the feed
  // restarts.
  if (soundState.bStream) {
    for (Voice& voice : system.voices) {
      if (voice.bActive && voice.pSound == &soundState) {
        system.stopVoiceLocked(voice);
      }
    }
    // The decoder thread goes back to the first frame; a file that cannot seek ends the channel there.
    soundState.pStream->restart();
  }
  Voice* pVoice = nullptr;
  int iVoice = 0;
  // Takes the lowest inactive voice among the first iSoftwareChannels.
  for (; iVoice < system.iSoftwareChannels; ++iVoice) {
    if (!system.voices[iVoice].bActive) {
      pVoice = &system.voices[iVoice];
      break;
    }
  }
  if (pVoice == nullptr) {
    return FMOD_ERR_CHANNEL_ALLOC;
  }
  ChannelHandle* pHandle = nullptr;
  // Handles are searched round-robin from iNextHandle, skipping those bound to an active voice:
  // with iNextHandle 5 and handle 7 the first free one, 7 is used and the next search starts at 8,
  // so a handle just freed is not reissued at once.
  for (int i = 0; i < gc_iNUM_CHANNEL_HANDLES && pHandle == nullptr; ++i) {
    ChannelHandle& candidate = system.handles[(system.iNextHandle + i) % gc_iNUM_CHANNEL_HANDLES];
    if (system.findVoiceLocked(&candidate) == nullptr) {
      pHandle = &candidate;
      system.iNextHandle = (system.iNextHandle + i + 1) % gc_iNUM_CHANNEL_HANDLES;
    }
  }
  Voice& voice = *pVoice;
  // The voice is reset to defaults but keeps its resampler and its channel count, so
  // prepareResamplerLocked can reuse them.
  SRC_STATE* const pResampler = voice.pResampler;
  const int iResamplerChannels = voice.iResamplerChannels;
  voice = Voice();
  voice.pResampler = pResampler;
  voice.iResamplerChannels = iResamplerChannels;
  voice.pSound = &soundState;
  voice.fFrequency = soundState.fDefaultFrequency;
  // On failure the voice stays inactive and is left with no sound.
  if (!system.prepareResamplerLocked(voice)) {
    voice.pSound = nullptr;
    return FMOD_ERR_MEMORY;
  }
  pHandle->iVoice = iVoice;
  voice.bActive = true;
  voice.pHandle = pHandle;
  voice.pGroup = &system.master;
  voice.bPaused = paused;
  // The sound's loop count is used only when FMOD_LOOP_NORMAL is set; otherwise the voice has no
  // loops left.
  voice.iLoopsLeft = (soundState.eMode & FMOD_LOOP_NORMAL) != 0 ? soundState.iLoopCount : 0;
  std::fill(std::begin(voice.afInputLevels), std::end(voice.afInputLevels), 1.0f);
  if (channel != nullptr) {
    *channel = pHandle;
  }
  return FMOD_OK;
}

// Counts active voices across the whole array, not only the first iSoftwareChannels.
FMOD_RESULT FMOD::System::getChannelsPlaying(int* channels) {
  if (channels == nullptr) {
    return FMOD_ERR_INVALID_PARAM;
  }
  SystemState& system = state(this);
  std::lock_guard<std::mutex> guard(system.lock);
  *channels = static_cast<int>(std::count_if(std::begin(system.voices), std::end(system.voices),
                                             [](const Voice& voice) { return voice.bActive; }));
  return FMOD_OK;
}

// An uninitialized system reports the null output whatever eOutput holds.
EFMODExOutput FMODExGetOutput(FMOD::System* pSystem) {
  SystemState& system = state(pSystem);
  std::lock_guard<std::mutex> guard(system.lock);
  return system.bInitialized ? system.eOutput : EFMODExOutput::Null;
}

int FMODExGetDeviceBufferFrames(FMOD::System* pSystem) {
  SystemState& system = state(pSystem);
  std::lock_guard<std::mutex> guard(system.lock);
  return system.uiDevice != 0 ? system.iDeviceBufferFrames : 0;
}

// Only for the manual output: the caller pulls uiFrames frames into pOut, mixed in blocks through
// afBlock.
FMOD_RESULT FMODExMix(FMOD::System* pSystem, float* pOut, unsigned int uiFrames) {
  SystemState& system = state(pSystem);
  {
    std::lock_guard<std::mutex> guard(system.lock);
    if (!system.bInitialized || system.eOutput != EFMODExOutput::Manual) {
      return FMOD_ERR_UNSUPPORTED;
    }
  }
  float afBlock[gc_iMIX_BLOCK_FRAMES * 2];
  system.runOutput(pOut, static_cast<int>(uiFrames), afBlock);
  return FMOD_OK;
}

// Reset to zero by init.
std::uint64_t FMODExGetMixedFrames(FMOD::System* pSystem) {
  SystemState& system = state(pSystem);
  std::lock_guard<std::mutex> guard(system.lock);
  return system.uiMixedFrames;
}

// Both are atomics stored without the lock; the user pointer is stored first, so it is in place by
// the time the new observer is published.
void FMODExSetMixObserver(FMOD::System* pSystem, FMODExMixObserver pfnObserver, void* pUser) {
  SystemState& system = state(pSystem);
  system.pObserverUser.store(pUser);
  system.pfnObserver.store(pfnObserver);
}
