#include "Platform/Common/PlatformCrashTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <libunwind.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Common/PlatformSignalSafeText.h"

// libunwind's search of an .eh_frame_hdr table for the frame description of an address, exported for its own
// remote unwinders (its ptrace and core-file libraries) and declared by none of its public headers.
extern "C" int _Ux86_64_dwarf_search_unwind_table(unw_addr_space_t as, unw_word_t ip, unw_dyn_info_t* pDynInfo,
                                                  unw_proc_info_t* pProcInfo, int iNeedUnwindInfo, void* pArg);

namespace {

constexpr const char* gc_pszUNWINDER_LIBRARY = "libunwind-x86_64.so.8";
constexpr std::size_t gc_uiPAGE_CACHE = 16;
constexpr std::size_t gc_uiMAX_NAME = 160;
// How many frames a trace walks at most, those of a repeated run included.
constexpr int gc_iMAX_STEPS = 20000;

// The unwinder's entry points, from its own library loaded apart (RTLD_LOCAL): its generic build, which unwinds an
// address space through accessors, here the process's own memory read with a check.
struct SUnwinder {
  decltype(&_Ux86_64_create_addr_space) pfnCreateAddressSpace = nullptr;
  decltype(&_Ux86_64_set_caching_policy) pfnSetCachingPolicy = nullptr;
  decltype(&_Ux86_64_init_remote) pfnInit = nullptr;
  decltype(&_Ux86_64_step) pfnStep = nullptr;
  decltype(&_Ux86_64_get_reg) pfnGetRegister = nullptr;
  decltype(&_Ux86_64_dwarf_search_unwind_table) pfnSearchTable = nullptr;
  unw_addr_space_t addressSpace = nullptr;
};

// One function of the executable: where it starts (in the running process), its size and its demangled name.
struct SFunction {
  std::uintptr_t uiStart;
  std::uintptr_t uiSize;
  std::uint32_t uiName;
};

SUnwinder g_unwinder;
std::once_flag g_prepared;
std::atomic<bool> g_bReady{false};
std::string g_problem;
// The executable's functions sorted by start, their names one after another; written before g_bReady.
std::vector<SFunction> g_functions;
std::vector<char> g_functionNames;
const void* g_pExecutableMap = nullptr;
char g_szExecutableName[256] = "program";
std::atomic<bool> g_bNoProcessRead{false};

// What one unwinding reads: the registers it started from, the pages it found readable and the frame-description
// table of the last module it looked in (a run of frames is most often in one module).
struct SReadState {
  SPlatformRegisters registers;
  std::uintptr_t auiPages[gc_uiPAGE_CACHE];
  std::size_t uiPages = 0;
  unw_dyn_info_t lastTable;
  bool bLastTable = false;
};

std::uintptr_t pageOf(std::uintptr_t uiAddress) { return uiAddress & ~std::uintptr_t(4095); }

// Reads the process's own memory through the kernel, which answers a bad address with an error instead of a fault.
// Where that call is refused (a sandbox), a mapping check stands in; it cannot tell a guard page, rare in a trace.
bool readChecked(std::uintptr_t uiAddress, void* pOut, std::size_t uiSize) {
  if (!g_bNoProcessRead.load(std::memory_order_relaxed)) {
    iovec local{pOut, uiSize};
    iovec remote{reinterpret_cast<void*>(uiAddress), uiSize};
    const long lRead = syscall(SYS_process_vm_readv, getpid(), &local, 1, &remote, 1, 0);
    if (lRead == static_cast<long>(uiSize)) {
      return true;
    }
    if (lRead >= 0 || (errno != ENOSYS && errno != EPERM)) {
      return false;
    }
    g_bNoProcessRead.store(true, std::memory_order_relaxed);
  }
  for (std::uintptr_t uiPage = pageOf(uiAddress); uiPage < uiAddress + uiSize; uiPage += 4096) {
    if (msync(reinterpret_cast<void*>(uiPage), 4096, MS_ASYNC) != 0) {
      return false;
    }
  }
  std::memcpy(pOut, reinterpret_cast<const void*>(uiAddress), uiSize);
  return true;
}

// A word as the unwinder reads it: pages once found readable are read directly after.
bool readWord(SReadState& state, std::uintptr_t uiAddress, std::uint64_t* pValue) {
  const std::uintptr_t uiPage = pageOf(uiAddress);
  if (pageOf(uiAddress + sizeof(std::uint64_t) - 1) == uiPage) {
    for (std::size_t i = 0; i < std::min(state.uiPages, gc_uiPAGE_CACHE); ++i) {
      if (state.auiPages[i] == uiPage) {
        std::memcpy(pValue, reinterpret_cast<const void*>(uiAddress), sizeof(*pValue));
        return true;
      }
    }
  }
  if (!readChecked(uiAddress, pValue, sizeof(*pValue))) {
    return false;
  }
  // The cache's slots are taken in turn; once all are full, the oldest goes.
  state.auiPages[state.uiPages % gc_uiPAGE_CACHE] = uiPage;
  ++state.uiPages;
  if (state.uiPages == 2 * gc_uiPAGE_CACHE) {
    state.uiPages = gc_uiPAGE_CACHE;
  }
  return true;
}

// The loaded module that holds an address (the executable, a shared library, the kernel's vDSO).
struct SModule {
  const link_map* pMap = nullptr;
  std::uintptr_t uiBias = 0;  // the load bias: where its addresses of 0 lie
  std::uintptr_t uiStart = 0;
  std::uintptr_t uiEnd = 0;
  std::uintptr_t uiEhFrameHeader = 0;
};

bool findModule(std::uintptr_t uiAddress, SModule* pModule) {
  dl_find_object object;
  if (_dl_find_object(reinterpret_cast<void*>(uiAddress), &object) != 0) {
    return false;
  }
  pModule->pMap = object.dlfo_link_map;
  pModule->uiBias = 0;
  readChecked(reinterpret_cast<std::uintptr_t>(&object.dlfo_link_map->l_addr), &pModule->uiBias,
              sizeof(pModule->uiBias));
  pModule->uiStart = reinterpret_cast<std::uintptr_t>(object.dlfo_map_start);
  pModule->uiEnd = reinterpret_cast<std::uintptr_t>(object.dlfo_map_end);
  pModule->uiEhFrameHeader = reinterpret_cast<std::uintptr_t>(object.dlfo_eh_frame);
  return true;
}

// A pointer of the .eh_frame_hdr encodings (DW_EH_PE_*): the absolute, 4- and 8-byte forms, plain, relative to
// the field or to the table.
bool readEncoded(std::uintptr_t* puiAt, std::uint8_t uiEncoding, std::uintptr_t uiTable,
                 std::uint64_t* pValue) {
  const std::uintptr_t uiField = *puiAt;
  std::uint64_t ulRaw = 0;
  std::size_t uiSize = 0;
  switch (uiEncoding & 0x0F) {
    case 0x00:  // absptr
    case 0x04:  // udata8
    case 0x0C:  // sdata8
      uiSize = 8;
      break;
    case 0x03:  // udata4
    case 0x0B:  // sdata4
      uiSize = 4;
      break;
    default:
      return false;
  }
  std::uint8_t aBytes[8];
  if (!readChecked(uiField, aBytes, uiSize)) {
    return false;
  }
  if (uiSize == 4) {
    std::uint32_t uiWord = 0;
    std::memcpy(&uiWord, aBytes, 4);
    ulRaw = (uiEncoding & 0x0F) == 0x0B ? std::uint64_t(std::int64_t(std::int32_t(uiWord))) : uiWord;
  } else {
    std::memcpy(&ulRaw, aBytes, 8);
  }
  switch (uiEncoding & 0x70) {
    case 0x00:
      break;
    case 0x10:  // pcrel
      ulRaw += uiField;
      break;
    case 0x30:  // datarel
      ulRaw += uiTable;
      break;
    default:
      return false;
  }
  *puiAt = uiField + uiSize;
  *pValue = ulRaw;
  return true;
}

// What a loaded module's dynamic section says, as addresses in memory: its symbol tables and DT_PLTGOT, which
// data-relative pointers of its frame descriptions count from.
struct SDynamicSymbols {
  std::uintptr_t uiSymbols = 0;
  std::uintptr_t uiStrings = 0;
  std::uintptr_t uiHash = 0;
  std::uintptr_t uiGnuHash = 0;
  std::uintptr_t uiGlobalPointer = 0;
};

// False when the section cannot be read or names no symbol table.
bool dynamicSymbolsOf(const link_map* pMap, SDynamicSymbols* pTables) {
  std::uintptr_t uiAt = 0;
  std::uintptr_t uiBias = 0;
  if (!readChecked(reinterpret_cast<std::uintptr_t>(&pMap->l_ld), &uiAt, sizeof(uiAt)) || uiAt == 0 ||
      !readChecked(reinterpret_cast<std::uintptr_t>(&pMap->l_addr), &uiBias, sizeof(uiBias))) {
    return false;
  }
  // The loader turns these into addresses, except in a read-only dynamic section (the vDSO's).
  auto address = [uiBias](std::uint64_t ulValue) { return ulValue < uiBias ? ulValue + uiBias : ulValue; };
  for (int i = 0; i < 512; ++i, uiAt += sizeof(Elf64_Dyn)) {
    Elf64_Dyn entry;
    if (!readChecked(uiAt, &entry, sizeof(entry)) || entry.d_tag == DT_NULL) {
      break;
    }
    switch (entry.d_tag) {
      case DT_SYMTAB:
        pTables->uiSymbols = address(entry.d_un.d_ptr);
        break;
      case DT_STRTAB:
        pTables->uiStrings = address(entry.d_un.d_ptr);
        break;
      case DT_HASH:
        pTables->uiHash = address(entry.d_un.d_ptr);
        break;
      case DT_GNU_HASH:
        pTables->uiGnuHash = address(entry.d_un.d_ptr);
        break;
      case DT_PLTGOT:
        pTables->uiGlobalPointer = address(entry.d_un.d_ptr);
        break;
      default:
        break;
    }
  }
  return pTables->uiSymbols != 0 && pTables->uiStrings != 0 && (pTables->uiHash != 0 || pTables->uiGnuHash != 0);
}

// The frame-description table of the module that holds an address: the binary-search table of its .eh_frame_hdr.
bool tableFor(std::uintptr_t uiAddress, unw_dyn_info_t* pTable) {
  SModule module;
  if (!findModule(uiAddress, &module) || module.uiEhFrameHeader == 0) {
    return false;
  }
  const std::uintptr_t uiHeader = module.uiEhFrameHeader;
  std::uint8_t aHead[4];  // version, eh_frame_ptr encoding, fde_count encoding, table encoding
  if (!readChecked(uiHeader, aHead, sizeof(aHead)) || aHead[0] != 1 || aHead[3] != 0x3B) {
    return false;
  }
  std::uintptr_t uiAt = uiHeader + 4;
  std::uint64_t ulFrames = 0;
  std::uint64_t ulCount = 0;
  if (!readEncoded(&uiAt, aHead[1], uiHeader, &ulFrames) || !readEncoded(&uiAt, aHead[2], uiHeader, &ulCount)) {
    return false;
  }
  std::memset(pTable, 0, sizeof(*pTable));
  pTable->format = UNW_INFO_FORMAT_REMOTE_TABLE;
  pTable->start_ip = module.uiStart;
  pTable->end_ip = module.uiEnd;
  SDynamicSymbols dynamic;
  dynamicSymbolsOf(module.pMap, &dynamic);
  pTable->gp = dynamic.uiGlobalPointer;
  pTable->u.rti.segbase = uiHeader;
  pTable->u.rti.table_data = uiAt;
  // Each entry is two 4-byte offsets; the length counts words.
  pTable->u.rti.table_len = ulCount * 8 / sizeof(unw_word_t);
  return true;
}

int findProcInfo(unw_addr_space_t as, unw_word_t ip, unw_proc_info_t* pInfo, int iNeedUnwindInfo, void* pArg) {
  SReadState& state = *static_cast<SReadState*>(pArg);
  if (!state.bLastTable || ip < state.lastTable.start_ip || ip >= state.lastTable.end_ip) {
    state.bLastTable = tableFor(ip, &state.lastTable);
    if (!state.bLastTable) {
      return -UNW_ENOINFO;
    }
  }
  unw_dyn_info_t table = state.lastTable;
  return g_unwinder.pfnSearchTable(as, ip, &table, pInfo, iNeedUnwindInfo, pArg);
}

void putUnwindInfo(unw_addr_space_t, unw_proc_info_t*, void*) {}

int getDynamicInfoListAddress(unw_addr_space_t, unw_word_t*, void*) { return -UNW_ENOINFO; }

int accessMemory(unw_addr_space_t, unw_word_t uiAddress, unw_word_t* pValue, int iWrite, void* pArg) {
  if (iWrite != 0) {
    return -UNW_EREADONLYREG;
  }
  std::uint64_t ulValue = 0;
  if (!readWord(*static_cast<SReadState*>(pArg), uiAddress, &ulValue)) {
    return -UNW_EINVAL;
  }
  *pValue = ulValue;
  return 0;
}

int accessRegister(unw_addr_space_t, unw_regnum_t iRegister, unw_word_t* pValue, int iWrite, void* pArg) {
  const SPlatformRegisters& registers = static_cast<SReadState*>(pArg)->registers;
  if (iWrite != 0) {
    return -UNW_EREADONLYREG;
  }
  if (iRegister >= 0 && iRegister < 16) {
    *pValue = registers.aulGeneral[iRegister];
  } else if (iRegister == UNW_X86_64_RIP) {
    *pValue = registers.ulPc;
  } else {
    return -UNW_EBADREG;
  }
  return 0;
}

int accessFloatRegister(unw_addr_space_t, unw_regnum_t, unw_fpreg_t*, int, void*) { return -UNW_EBADREG; }

int resume(unw_addr_space_t, unw_cursor_t*, void*) { return -UNW_EINVAL; }

int getProcName(unw_addr_space_t, unw_word_t, char*, size_t, unw_word_t*, void*) { return -UNW_ENOINFO; }

unw_accessors_t g_accessors = {&findProcInfo, &putUnwindInfo,       &getDynamicInfoListAddress, &accessMemory,
                               &accessRegister, &accessFloatRegister, &resume,                   &getProcName};

template <typename T>
bool loadSymbol(void* pLibrary, const char* pName, T* pFunction) {
  *pFunction = reinterpret_cast<T>(dlsym(pLibrary, pName));
  if (*pFunction == nullptr) {
    g_problem = std::string(gc_pszUNWINDER_LIBRARY) + " lacks " + pName;
    return false;
  }
  return true;
}

bool loadUnwinder() {
  void* pLibrary = dlopen(gc_pszUNWINDER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (pLibrary == nullptr) {
    const char* pError = dlerror();
    g_problem = std::string("the unwinder is not installed: ") + (pError != nullptr ? pError : gc_pszUNWINDER_LIBRARY);
    return false;
  }
  SUnwinder& u = g_unwinder;
  if (!loadSymbol(pLibrary, "_Ux86_64_create_addr_space", &u.pfnCreateAddressSpace) ||
      !loadSymbol(pLibrary, "_Ux86_64_set_caching_policy", &u.pfnSetCachingPolicy) ||
      !loadSymbol(pLibrary, "_Ux86_64_init_remote", &u.pfnInit) ||
      !loadSymbol(pLibrary, "_Ux86_64_step", &u.pfnStep) ||
      !loadSymbol(pLibrary, "_Ux86_64_get_reg", &u.pfnGetRegister) ||
      !loadSymbol(pLibrary, "_Ux86_64_dwarf_search_unwind_table", &u.pfnSearchTable)) {
    return false;
  }
  u.addressSpace = u.pfnCreateAddressSpace(&g_accessors, 0);
  if (u.addressSpace == nullptr) {
    g_problem = "the unwinder made no address space";
    return false;
  }
  // No cache: the cache is shared between unwindings and guarded by a lock.
  u.pfnSetCachingPolicy(u.addressSpace, UNW_CACHE_NONE);
  return true;
}

// Reads the function symbols of the executable's own file: its full symbol table (internal-linkage functions
// included) when it has one, else its dynamic symbols.
void readExecutableSymbols() {
  dl_find_object object;
  if (_dl_find_object(reinterpret_cast<void*>(&readExecutableSymbols), &object) != 0) {
    return;
  }
  g_pExecutableMap = object.dlfo_link_map;
  const std::uintptr_t uiBias = object.dlfo_link_map->l_addr;
  char szPath[4096];
  const ssize_t iLength = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
  if (iLength <= 0) {
    return;
  }
  szPath[iLength] = '\0';
  const char* pBase = std::strrchr(szPath, '/');
  PlatformFixedText(g_szExecutableName, sizeof(g_szExecutableName)).add(pBase != nullptr ? pBase + 1 : szPath);
  const int iFd = open(szPath, O_RDONLY | O_CLOEXEC);
  if (iFd < 0) {
    return;
  }
  auto readAt = [iFd](std::uint64_t ulOffset, void* pOut, std::size_t uiSize) {
    return pread(iFd, pOut, uiSize, static_cast<off_t>(ulOffset)) == static_cast<ssize_t>(uiSize);
  };
  Elf64_Ehdr header;
  std::vector<Elf64_Shdr> sections;
  if (readAt(0, &header, sizeof(header)) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_shentsize == sizeof(Elf64_Shdr) && header.e_shnum > 0 && header.e_shnum < 65535) {
    sections.resize(header.e_shnum);
    if (!readAt(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
      sections.clear();
    }
  }
  const Elf64_Shdr* pTable = nullptr;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type == SHT_SYMTAB || (section.sh_type == SHT_DYNSYM && pTable == nullptr)) {
      pTable = &section;
    }
  }
  std::vector<Elf64_Sym> symbols;
  std::vector<char> names;
  if (pTable != nullptr && pTable->sh_link < sections.size()) {
    const Elf64_Shdr& strings = sections[pTable->sh_link];
    symbols.resize(pTable->sh_size / sizeof(Elf64_Sym));
    names.resize(strings.sh_size + 1);
    if (!readAt(pTable->sh_offset, symbols.data(), symbols.size() * sizeof(Elf64_Sym)) ||
        !readAt(strings.sh_offset, names.data(), strings.sh_size)) {
      symbols.clear();
    }
    names.back() = '\0';
  }
  close(iFd);
  for (const Elf64_Sym& symbol : symbols) {
    const int iType = ELF64_ST_TYPE(symbol.st_info);
    if ((iType != STT_FUNC && iType != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF || symbol.st_value == 0 ||
        symbol.st_name >= names.size()) {
      continue;
    }
    const char* pName = names.data() + symbol.st_name;
    int iStatus = 0;
    char* pDemangled = abi::__cxa_demangle(pName, nullptr, nullptr, &iStatus);
    const char* pShown = iStatus == 0 && pDemangled != nullptr ? pDemangled : pName;
    g_functions.push_back({symbol.st_value + uiBias, symbol.st_size, std::uint32_t(g_functionNames.size())});
    g_functionNames.insert(g_functionNames.end(), pShown, pShown + std::strlen(pShown) + 1);
    std::free(pDemangled);
  }
  std::sort(g_functions.begin(), g_functions.end(),
            [](const SFunction& a, const SFunction& b) { return a.uiStart < b.uiStart; });
}

// The executable's function at an address, and the address's offset in it.
const char* executableFunction(std::uintptr_t uiAddress, std::uintptr_t* puiOffset) {
  auto it = std::upper_bound(g_functions.begin(), g_functions.end(), uiAddress,
                             [](std::uintptr_t uiValue, const SFunction& f) { return uiValue < f.uiStart; });
  if (it == g_functions.begin()) {
    return nullptr;
  }
  --it;
  // A function of unknown size is taken as reaching the next one.
  if (it->uiSize != 0 && uiAddress >= it->uiStart + it->uiSize) {
    return nullptr;
  }
  *puiOffset = uiAddress - it->uiStart;
  return g_functionNames.data() + it->uiName;
}

// How many dynamic symbols a module has: the hash table's chain count, or one past the last symbol the GNU hash
// table reaches.
std::uint64_t dynamicSymbolCount(const SDynamicSymbols& tables) {
  std::uint32_t auiWords[4];
  if (tables.uiHash != 0) {
    return readChecked(tables.uiHash, auiWords, 8) ? auiWords[1] : 0;
  }
  if (!readChecked(tables.uiGnuHash, auiWords, 16) || auiWords[0] == 0) {
    return 0;
  }
  const std::uint32_t uiBuckets = auiWords[0];
  const std::uint32_t uiFirst = auiWords[1];
  const std::uintptr_t uiBucketsAt = tables.uiGnuHash + 16 + std::uintptr_t(auiWords[2]) * 8;
  std::uint32_t uiLast = 0;
  for (std::uint32_t i = 0; i < uiBuckets; i += 64) {
    std::uint32_t auiBuckets[64];
    const std::uint32_t uiRead = std::min<std::uint32_t>(64, uiBuckets - i);
    if (!readChecked(uiBucketsAt + std::uintptr_t(i) * 4, auiBuckets, uiRead * 4)) {
      return 0;
    }
    for (std::uint32_t j = 0; j < uiRead; ++j) {
      uiLast = std::max(uiLast, auiBuckets[j]);
    }
  }
  if (uiLast < uiFirst) {
    return uiFirst;
  }
  const std::uintptr_t uiChains = uiBucketsAt + std::uintptr_t(uiBuckets) * 4;
  for (std::uint32_t uiIndex = uiLast; uiIndex < uiLast + 100000; ++uiIndex) {
    std::uint32_t uiChain = 0;
    if (!readChecked(uiChains + std::uintptr_t(uiIndex - uiFirst) * 4, &uiChain, 4)) {
      return 0;
    }
    if ((uiChain & 1) != 0) {
      return uiIndex + 1;
    }
  }
  return 0;
}

// The exported function of a shared library at an address, by the module's own dynamic symbols in memory.
bool libraryFunction(const SModule& module, std::uintptr_t uiAddress, char* pName, std::size_t uiNameSize,
                     std::uintptr_t* puiOffset) {
  const std::uintptr_t uiBias = module.uiBias;
  SDynamicSymbols tables;
  if (!dynamicSymbolsOf(module.pMap, &tables)) {
    return false;
  }
  const std::uint64_t ulCount = std::min<std::uint64_t>(dynamicSymbolCount(tables), 1u << 20);
  const std::uint64_t ulWanted = uiAddress - uiBias;
  Elf64_Sym best{};
  bool bFound = false;
  for (std::uint64_t i = 0; i < ulCount; i += 32) {
    Elf64_Sym aSymbols[32];
    const std::uint64_t ulRead = std::min<std::uint64_t>(32, ulCount - i);
    if (!readChecked(tables.uiSymbols + i * sizeof(Elf64_Sym), aSymbols, ulRead * sizeof(Elf64_Sym))) {
      return false;
    }
    for (std::uint64_t j = 0; j < ulRead; ++j) {
      const Elf64_Sym& symbol = aSymbols[j];
      const int iType = ELF64_ST_TYPE(symbol.st_info);
      if ((iType != STT_FUNC && iType != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF ||
          symbol.st_value > ulWanted || (bFound && symbol.st_value <= best.st_value)) {
        continue;
      }
      if (symbol.st_size != 0 && ulWanted >= symbol.st_value + symbol.st_size) {
        continue;
      }
      best = symbol;
      bFound = true;
    }
  }
  if (!bFound) {
    return false;
  }
  std::size_t uiLength = 0;
  for (; uiLength + 1 < uiNameSize; ++uiLength) {
    if (!readChecked(tables.uiStrings + best.st_name + uiLength, pName + uiLength, 1) || pName[uiLength] == '\0') {
      break;
    }
  }
  pName[uiLength] = '\0';
  *puiOffset = ulWanted - best.st_value;
  return uiLength > 0;
}

// Where the lines of a trace go: a descriptor, or a caller's buffer.
class CTraceOut {
 public:
  explicit CTraceOut(int iFd) : m_iFd(iFd) {}
  CTraceOut(char* pBuffer, std::size_t uiSize) : mp_buffer(pBuffer), m_uiSize(uiSize) {
    if (uiSize > 0) {
      pBuffer[0] = '\0';
    }
  }
  void line(const PlatformFixedText& text) {
    if (mp_buffer == nullptr) {
      // After a failed write the rest is not tried: the first failure's errno is kept.
      if (m_iError == 0 && !PlatformWriteText(m_iFd, text)) {
        m_iError = errno;
      }
      return;
    }
    const std::size_t uiCopy = std::min(text.length(), m_uiSize - 1 - m_uiLength);
    std::memcpy(mp_buffer + m_uiLength, text.text(), uiCopy);
    m_uiLength += uiCopy;
    mp_buffer[m_uiLength] = '\0';
  }
  std::size_t length() const { return m_uiLength; }
  int error() const { return m_iError; }

 private:
  int m_iError = 0;
  int m_iFd = -1;
  char* mp_buffer = nullptr;
  std::size_t m_uiSize = 0;
  std::size_t m_uiLength = 0;
};

// "  #N 0x<address> <module>+0x<offset> <function>+0x<offset>". A return address is looked up one byte back, in
// the call that made it: a call that never returns may be a function's last instruction.
void writeFrame(CTraceOut& out, int iIndex, std::uintptr_t uiAddress, bool bReturnAddress, const char* pNote) {
  char acLine[512];
  PlatformFixedText line(acLine, sizeof(acLine));
  line.add("  #").addDecimal(std::uint64_t(iIndex)).add(" ").addHex(uiAddress, 16);
  const std::uintptr_t uiLookUp = bReturnAddress ? uiAddress - 1 : uiAddress;
  SModule module;
  if (!findModule(uiLookUp, &module)) {
    line.add(" (no code is loaded there)");
  } else {
    const char* pModule = g_szExecutableName;
    char szModule[gc_uiMAX_NAME];
    if (module.pMap != g_pExecutableMap) {
      std::uintptr_t uiName = 0;
      std::size_t uiLength = 0;
      if (readChecked(reinterpret_cast<std::uintptr_t>(&module.pMap->l_name), &uiName, sizeof(uiName)) &&
          uiName != 0) {
        for (; uiLength + 1 < sizeof(szModule); ++uiLength) {
          if (!readChecked(uiName + uiLength, szModule + uiLength, 1) || szModule[uiLength] == '\0') {
            break;
          }
        }
      }
      szModule[uiLength] = '\0';
      const char* pBase = std::strrchr(szModule, '/');
      pModule = pBase != nullptr ? pBase + 1 : szModule[0] != '\0' ? szModule : "(unnamed module)";
    }
    line.add(" ").add(pModule).add("+").addHex(uiAddress - module.uiBias, 0);
    std::uintptr_t uiOffset = 0;
    char szFunction[gc_uiMAX_NAME];
    const char* pFunction = nullptr;
    if (module.pMap == g_pExecutableMap) {
      pFunction = executableFunction(uiLookUp, &uiOffset);
    } else if (libraryFunction(module, uiLookUp, szFunction, sizeof(szFunction), &uiOffset)) {
      pFunction = szFunction;
    }
    if (pFunction != nullptr) {
      line.add(" ").add(pFunction).add("+").addHex(uiOffset + (uiAddress - uiLookUp), 0);
    }
  }
  if (pNote != nullptr) {
    line.add(" ").add(pNote);
  }
  line.add("\n");
  out.line(line);
}

void writeEnd(CTraceOut& out, const char* pWhy) {
  char acLine[160];
  PlatformFixedText line(acLine, sizeof(acLine));
  line.add("  (the trace ends here: ").add(pWhy).add(")\n");
  out.line(line);
}

// "  (#A to #B: the frame above again)" after a run of repeated frames; nothing without one.
void writeRepeats(CTraceOut& out, int iFrom, int iTo) {
  if (iFrom < 0) {
    return;
  }
  char acLine[96];
  PlatformFixedText line(acLine, sizeof(acLine));
  line.add("  (#").addDecimal(std::uint64_t(iFrom)).add(" to #").addDecimal(std::uint64_t(iTo));
  line.add(": the frame above again)\n");
  out.line(line);
}

void writeTrace(CTraceOut& out, const SPlatformRegisters& registers, int iMaxFrames) {
  const int iSavedErrno = errno;
  char acHeading[16];
  PlatformFixedText title(acHeading, sizeof(acHeading));
  title.add("Backtrace:\n");
  out.line(title);
  SReadState state;
  state.registers = registers;
  int iFrame = 0;
  bool bReturnAddress = false;
  SModule module;
  if (!findModule(registers.ulPc, &module)) {
    // A jump or call to where no code is: a call left its return address at the top of the stack.
    writeFrame(out, iFrame++, registers.ulPc, false, nullptr);
    std::uint64_t ulReturn = 0;
    std::uint64_t& ulStack = state.registers.aulGeneral[gc_iPLATFORM_REGISTER_RSP];
    if (!readWord(state, ulStack, &ulReturn) || !findModule(ulReturn - 1, &module)) {
      writeEnd(out, "no return address at the stack pointer");
      errno = iSavedErrno;
      return;
    }
    state.registers.ulPc = ulReturn - 1;
    ulStack += 8;
    bReturnAddress = true;
  }
  if (!g_bReady.load() || g_unwinder.addressSpace == nullptr) {
    writeFrame(out, iFrame, bReturnAddress ? state.registers.ulPc + 1 : state.registers.ulPc, bReturnAddress,
               bReturnAddress ? "(the return address at the stack pointer)" : nullptr);
    writeEnd(out, "no unwinder");
    errno = iSavedErrno;
    return;
  }
  unw_cursor_t cursor;
  if (g_unwinder.pfnInit(&cursor, g_unwinder.addressSpace, &state) < 0) {
    writeEnd(out, "the unwinder could not start");
    errno = iSavedErrno;
    return;
  }
  // A run of one frame again and again (a recursion, a stack run out) is one line, and does not count towards the
  // frames written: the frames below it, where the recursion began, are the ones that tell.
  std::uintptr_t uiLastPc = 0;
  int iRepeatsFrom = -1;
  int iWritten = 0;
  for (int iSteps = 0;; ++iFrame, ++iSteps) {
    unw_word_t uiPc = 0;
    g_unwinder.pfnGetRegister(&cursor, UNW_REG_IP, &uiPc);
    const bool bFirst = iSteps == 0;
    if (!bFirst && uiPc == uiLastPc) {
      iRepeatsFrom = iRepeatsFrom < 0 ? iFrame : iRepeatsFrom;
    } else {
      writeRepeats(out, iRepeatsFrom, iFrame - 1);
      iRepeatsFrom = -1;
      if (iWritten == iMaxFrames) {
        writeEnd(out, "frame limit");
        break;
      }
      const bool bFromStack = bFirst && bReturnAddress;
      writeFrame(out, iFrame, bFromStack ? uiPc + 1 : uiPc, !bFirst || bReturnAddress,
                 bFromStack ? "(the return address at the stack pointer)" : nullptr);
      ++iWritten;
      uiLastPc = uiPc;
    }
    const int iStep = iSteps == gc_iMAX_STEPS ? -UNW_ESTOPUNWIND : g_unwinder.pfnStep(&cursor);
    if (iStep <= 0) {
      writeRepeats(out, iRepeatsFrom, iFrame);
      if (iStep < 0) {
        writeEnd(out, iStep == -UNW_ESTOPUNWIND ? "frame limit" : "the next frame could not be read");
      }
      break;
    }
  }
  errno = iSavedErrno;
}

void prepare() {
  readExecutableSymbols();
  if (!loadUnwinder()) {
    g_unwinder.addressSpace = nullptr;
  }
  g_bReady.store(true);
  // One trace now, into a buffer: whatever the unwinder sets up on first use is set up here, not in a handler.
  ucontext_t context;
  getcontext(&context);
  char acTrace[2048];
  PlatformFormatTrace(acTrace, sizeof(acTrace), PlatformRegistersOf(&context), 4);
}

}  // namespace

bool PlatformPrepareCrashTrace() {
  std::call_once(g_prepared, &prepare);
  return g_unwinder.addressSpace != nullptr;
}

const char* PlatformCrashTraceProblem() { return g_problem.c_str(); }

SPlatformRegisters PlatformRegistersOf(const void* pUContext) {
  const greg_t* pRegisters = static_cast<const ucontext_t*>(pUContext)->uc_mcontext.gregs;
  SPlatformRegisters registers;
  const int aiFromDwarf[16] = {REG_RAX, REG_RDX, REG_RCX, REG_RBX, REG_RSI, REG_RDI, REG_RBP, REG_RSP,
                               REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
  for (int i = 0; i < 16; ++i) {
    registers.aulGeneral[i] = static_cast<std::uint64_t>(pRegisters[aiFromDwarf[i]]);
  }
  registers.ulPc = static_cast<std::uint64_t>(pRegisters[REG_RIP]);
  return registers;
}

int PlatformWriteTrace(int iFd, const SPlatformRegisters& registers, int iMaxFrames) {
  CTraceOut out(iFd);
  writeTrace(out, registers, iMaxFrames);
  return out.error();
}

std::size_t PlatformFormatTrace(char* pBuffer, std::size_t uiSize, const SPlatformRegisters& registers,
                                int iMaxFrames) {
  CTraceOut out(pBuffer, uiSize);
  writeTrace(out, registers, iMaxFrames);
  return out.length();
}
