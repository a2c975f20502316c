#include "platform/host/input.h"

#include <termkey.h>

#include <algorithm>
#include <cstring>

#include "platform/console/pc_keys.h"
#include "platform/host/render.h"

namespace {
bool PcKeyForSym(TermKeySym sym, PcKey& key) {
  static constexpr struct {
    TermKeySym sym;
    PcKey key;
  } kKeys[] = {
      {TERMKEY_SYM_UP, PcKey::kUp},         {TERMKEY_SYM_DOWN, PcKey::kDown},
      {TERMKEY_SYM_LEFT, PcKey::kLeft},     {TERMKEY_SYM_RIGHT, PcKey::kRight},
      {TERMKEY_SYM_HOME, PcKey::kHome},     {TERMKEY_SYM_FIND, PcKey::kHome},  // VT220 names
      {TERMKEY_SYM_END, PcKey::kEnd},       {TERMKEY_SYM_SELECT, PcKey::kEnd},
      {TERMKEY_SYM_PAGEUP, PcKey::kPgUp},   {TERMKEY_SYM_PAGEDOWN, PcKey::kPgDn},
      {TERMKEY_SYM_INSERT, PcKey::kIns},    {TERMKEY_SYM_DELETE, PcKey::kDel},
      {TERMKEY_SYM_BEGIN, PcKey::kCentre},  {TERMKEY_SYM_BACKSPACE, PcKey::kBackspace},
      {TERMKEY_SYM_DEL, PcKey::kBackspace}, {TERMKEY_SYM_TAB, PcKey::kTab},
      {TERMKEY_SYM_ENTER, PcKey::kEnter},   {TERMKEY_SYM_ESCAPE, PcKey::kEscape},
      {TERMKEY_SYM_SPACE, PcKey::kSpace},
  };
  for (const auto& k : kKeys) {
    if (k.sym != sym) continue;
    key = k.key;
    return true;
  }
  return false;
}

KeyModifiers ModifiersOf(const TermKeyKey& key) {
  KeyModifiers mods;
  mods.shift = key.modifiers & TERMKEY_KEYMOD_SHIFT;
  mods.ctrl = key.modifiers & TERMKEY_KEYMOD_CTRL;
  mods.alt = key.modifiers & TERMKEY_KEYMOD_ALT;
  return mods;
}

void AddKeys(std::vector<InputEvent>& out, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    InputEvent event;
    event.key = k;
    out.push_back(std::move(event));
  }
}

void DecodeUnicode(const TermKeyKey& key, std::vector<InputEvent>& out) {
  std::vector<std::string> keys;
  AddTypedCharacter(static_cast<uint32_t>(key.code.codepoint), ModifiersOf(key), keys);
  AddKeys(out, keys);
}

void DecodeSym(const TermKeyKey& key, TermKeySym sym, std::vector<InputEvent>& out) {
  KeyModifiers mods = ModifiersOf(key);
  std::vector<std::string> keys;
  PcKey pc{};
  if (!PcKeyForSym(sym, pc)) return;
  // Esc typed twice in a row comes as Alt-Esc: give both.
  if (pc == PcKey::kEscape && mods.alt) AddPcKey(pc, {}, keys);
  AddPcKey(pc, mods, keys);
  AddKeys(out, keys);
}

void DecodeFunction(const TermKeyKey& key, std::vector<InputEvent>& out) {
  int n = key.code.number, mods = key.modifiers;
  // Terminfo names shifted function keys F13-F24, Ctrl F25-F36, Ctrl-Shift
  // F37-F48 and Alt F49-F60.
  static constexpr int kFolded[] = {TERMKEY_KEYMOD_SHIFT, TERMKEY_KEYMOD_CTRL, TERMKEY_KEYMOD_CTRL,
                                    TERMKEY_KEYMOD_ALT};
  if (n > 12 && n <= 60) {
    mods |= kFolded[(n - 13) / 12];
    n = (n - 1) % 12 + 1;
  }
  TermKeyKey folded = key;
  folded.modifiers = mods;
  std::vector<std::string> keys;
  AddFunctionKey(n, ModifiersOf(folded), keys);
  AddKeys(out, keys);
}

// Terminal button numbers (1 left, 2 middle, 3 right) as driver bits.
uint16_t ButtonBit(int button) {
  switch (button) {
    case 1:
      return 1;
    case 2:
      return 4;
    case 3:
      return 2;
    default:
      return 0;  // wheel and the like move the pointer only
  }
}

// Terminfo's mouse key is the start of a report, which libtermkey's own
// mouse decoding reads whole; as a key of its own ("\E[<" in xterm's entry)
// it would split every SGR report.
const char* WithoutMouseKey(const char* name, const char* value, void*) {
  return std::strcmp(name, "key_mouse") == 0 ? nullptr : value;
}
}  // namespace

InputDecoder::InputDecoder(const char* term) {
  constexpr int kFlags =
      TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP | TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_NOSTART;
  tk_ = termkey_new_abstract(term && *term ? term : "xterm", kFlags);
  if (!tk_) tk_ = termkey_new_abstract("xterm", kFlags);
  if (tk_) {
    termkey_hook_terminfo_getstr(tk_, WithoutMouseKey, nullptr);
    termkey_set_buffer_size(tk_, 4096);
    termkey_set_waittime(tk_, kEscapeMillis);
    termkey_start(tk_);
  }
}

InputDecoder::~InputDecoder() {
  if (tk_) termkey_destroy(tk_);
}

// Control sequences that no key sends reach libtermkey (0.22) as an unknown
// one ("\e[`"): with an intermediate or other odd byte before the final
// ("\e[*Z") it crashes, and with a private marker ("\e[?H", as in
// terminal replies) it answers a key it never filled in. The rest of such a
// sequence, up to its final byte, is dropped.
void InputDecoder::Push(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    bool final = c >= 0x40 && c <= 0x7E;
    if (c == 0x1B && filter_ != Filter::kText && filter_ != Filter::kEscape) {
      // An Esc ends a sequence and starts the next, as terminals take it.
      if (filter_ != Filter::kSkip) waiting_.push_back('`');
      filter_ = Filter::kText;
    }
    switch (filter_) {
      case Filter::kSkip:
        if (final) filter_ = Filter::kText;
        continue;
      case Filter::kCsiStart:
        if (c == '=' || c == '>' || c == '?') {
          waiting_.push_back('`');
          filter_ = Filter::kSkip;
          continue;
        }
        [[fallthrough]];
      case Filter::kCsi:
        if (final) {
          filter_ = Filter::kText;
        } else if (c < 0x30 || c > 0x3F) {
          waiting_.push_back('`');
          filter_ = Filter::kSkip;
          continue;
        } else {
          filter_ = Filter::kCsi;
        }
        waiting_.push_back(static_cast<char>(c));
        continue;
      case Filter::kEscape:
        filter_ = c == '[' ? Filter::kCsiStart : Filter::kText;
        break;
      case Filter::kText:
        break;
    }
    if (c == 0x1B) filter_ = Filter::kEscape;
    if (c == 0x9B) filter_ = Filter::kCsiStart;  // the 8-bit form of Esc [
    waiting_.push_back(static_cast<char>(c));
  }
}

void InputDecoder::Decode(uint64_t nowMicros, std::vector<InputEvent>& out) {
  if (!tk_) {
    waiting_.clear();
    return;
  }
  do {
    size_t taken = termkey_push_bytes(tk_, waiting_.data(), waiting_.size());
    waiting_.erase(0, taken);
    DecodeBuffered(nowMicros, out);
    if (taken == 0 && !waiting_.empty()) {
      // A buffer full of one endless sequence: take it as it is.
      TermKeyKey key;
      while (termkey_getkey_force(tk_, &key) == TERMKEY_RES_KEY) {
      }
    }
  } while (!waiting_.empty());
}

void InputDecoder::DecodeBuffered(uint64_t nowMicros, std::vector<InputEvent>& out) {
  for (;;) {
    TermKeyKey key{};
    TermKeyResult result = termkey_getkey(tk_, &key);
    if (result == TERMKEY_RES_AGAIN) {
      if (!escapePending_) {
        escapePending_ = true;
        escapeSince_ = nowMicros;
      }
      if (nowMicros - escapeSince_ < static_cast<uint64_t>(kEscapeMillis) * 1000) return;
      result = termkey_getkey_force(tk_, &key);
    }
    if (result != TERMKEY_RES_KEY) {
      escapePending_ = false;
      return;
    }
    escapePending_ = false;
    // libtermkey (0.22) leaves the key unset for some odd sequences: its
    // fields are checked before they are taken as what they say.
    int type, sym;
    static_assert(sizeof type == sizeof key.type && sizeof sym == sizeof key.code.sym);
    std::memcpy(&type, &key.type, sizeof type);
    std::memcpy(&sym, &key.code.sym, sizeof sym);
    switch (type) {
      case TERMKEY_TYPE_UNICODE:
        DecodeUnicode(key, out);
        break;
      case TERMKEY_TYPE_KEYSYM:
        if (sym > 0 && sym < TERMKEY_N_SYMS) DecodeSym(key, static_cast<TermKeySym>(sym), out);
        break;
      case TERMKEY_TYPE_FUNCTION:
        DecodeFunction(key, out);
        break;
      case TERMKEY_TYPE_MOUSE: {
        TermKeyMouseEvent event;
        int button = 0, line = 0, col = 0;
        if (termkey_interpret_mouse(tk_, &key, &event, &button, &line, &col) != TERMKEY_RES_KEY)
          break;
        uint16_t bit = ButtonBit(button);
        if (event == TERMKEY_MOUSE_PRESS || event == TERMKEY_MOUSE_DRAG) buttons_ |= bit;
        // A release of button 0 is motion with no button down.
        if (event == TERMKEY_MOUSE_RELEASE) buttons_ = bit ? buttons_ & ~bit : 0;
        InputEvent e;
        e.mouse = true;
        e.column = std::clamp(col - 1, 0, kScreenColumns - 1);
        e.row = std::clamp(line - 1, 0, kScreenRows - 1);
        e.buttons = buttons_;
        out.push_back(e);
        break;
      }
      default:
        break;  // replies and sequences no key makes
    }
  }
}

int InputDecoder::TimeoutMillis(uint64_t nowMicros) const {
  if (!escapePending_) return -1;
  uint64_t due = escapeSince_ + static_cast<uint64_t>(kEscapeMillis) * 1000;
  return due > nowMicros ? static_cast<int>((due - nowMicros + 999) / 1000) : 0;
}

void InputDecoder::Reset() {
  waiting_.clear();
  filter_ = Filter::kText;
  buttons_ = 0;
  escapePending_ = false;
  if (!tk_) return;
  TermKeyKey key;
  while (termkey_getkey_force(tk_, &key) == TERMKEY_RES_KEY) {
  }
}
