// The score parser. See songgen_score.h for the format.

#include "tools/songgen/songgen_score.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// ---------------------------------------------------------------- constants

// Includes deeper than this are a loop.
static const int kMaxIncludeDepth = 8;

// The kind of block that is open, which decides how a line that is not a directive is read. The
// directives set it and finish_block puts it back to BLOCK_NONE.
enum { BLOCK_NONE, BLOCK_SONG, BLOCK_INSTRUMENT, BLOCK_PATTERN, BLOCK_SECTION };

// ---------------------------------------------------------------- types

struct parser {
    // Shared by the parsers of all included files, so instruments and patterns have one set of
    // names across them.
    sg_song* song;
    std::string file;
    // Counted from 1 once reading starts. It stays 0 until the first line is taken.
    int line;
    int block;
    // May be null, in which case a fault shows only in the return value.
    std::string* error;
    // How many includes lead to this file, 0 for the score itself.
    int depth;
};

// Ties a setting's name to the float it fills. Tables of these are built inside the setters,
// because the pointers lead into the song or instrument being parsed.
struct floatkey {
    const char* key;
    float* value;
};

// ---------------------------------------------------------------- internal functions

static int fail(parser* p, const std::string& reason)
{
    // Only the first fault is kept. It is the one nearest the cause, and callers further up just
    // pass the 0 on. A fault found while closing a block carries the line of the directive that
    // closed it, or the last line of the file.
    if (p->error && p->error->empty())
        *p->error = p->file + ":" + std::to_string(p->line) + ": " + reason;
    // Always 0, so a caller can report and give up in one return statement.
    return 0;
}

// No word returned is ever empty, so callers may look at the first character of a word without a
// check. A blank line or a pure comment gives an empty list.
static std::vector<std::string> split_words(const std::string& line)
{
    // A comment starts with a word that begins with '#': a '#' inside a
    // word is a sharp ("a#2").
    std::vector<std::string> words;
    // Reading with >> treats a carriage return as white space, so files with either kind of line
    // end work although they are opened in binary mode.
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        if (w[0] == '#')
            break;
        words.push_back(w);
    }
    return words;
}

// Takes the whole string or nothing: "0.5x" and "" are refused, and *out is then left as it was.
static bool parse_float(const std::string& s, float* out)
{
    char* end = nullptr;
    double v = strtod(s.c_str(), &end);
    // "nan" and "inf" read as numbers, and one would spread through the
    // whole mix: refused, like anything a float cannot hold.
    if (end == s.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.0e38)
        return false;
    *out = (float)v;
    return true;
}

// Whole decimal numbers from -1000000 to 1000000. A leading "+" is accepted, which parse_ref needs
// for "+12". A number too big for a long comes back from strtol as the largest or smallest long,
// so the range test refuses it too.
static bool parse_int(const std::string& s, int* out)
{
    char* end = nullptr;
    long v = strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || *end != '\0' || v < -1000000 || v > 1000000)
        return false;
    *out = (int)v;
    return true;
}

// Clears everything first, so any setting not listed here starts at zero. Synth and drum values
// are both filled in because the kind may still change on a later line of the block.
static void default_instrument(sg_instrument* in, const std::string& name)
{
    *in = sg_instrument();
    in->name = name;
    in->kind = SG_KIND_SYNTH;
    in->wave = SG_WAVE_SAW;
    in->unison = 1;
    in->pulsewidth = 0.5f;
    in->amp = {0.005f, 0.2f, 0.7f, 0.1f};
    in->filter = SG_FILTER_LOWPASS;
    in->cutoff = 8000.0f;
    in->fenvshape = {0.005f, 0.3f, 0.0f, 0.1f};
    in->vibratorate = 5.0f;
    in->drum = sg_drum();
    in->drum.freq = 60.0f;
    in->drum.freq_end = 45.0f;
    in->drum.sweep = 0.04f;
    in->drum.decay = 0.3f;
    in->drum.noise = 0.3f;
    in->drum.drive = 1.0f;
    in->length = 0.5f;
    in->gain = 0.5f;
}

// Gives an index rather than a pointer: the vector may move its elements as it grows, but the
// parser only appends, so an index stays right.
static int find_instrument(const sg_song* s, const std::string& name)
{
    for (size_t i = 0; i < s->instruments.size(); i++)
        if (s->instruments[i].name == name)
            return (int)i;
    return -1;
}

// Looks only at the patterns read so far, so a pattern has to stand before the first play that
// names it.
static int find_pattern(const sg_song* s, const std::string& name)
{
    for (size_t i = 0; i < s->patterns.size(); i++)
        if (s->patterns[i].name == name)
            return (int)i;
    return -1;
}

// Sets one value of the song. A key is looked for among the floats, then among the whole numbers,
// which must be above zero. Settings not named keep what default_song gave them.
static int set_song_key(parser* p, const std::string& key, const std::string& value)
{
    sg_song* s = p->song;
    const floatkey floats[] = {
        {"tail", &s->tailseconds},
        {"mastergain", &s->mastergain},
        {"ceiling", &s->ceiling},
        {"reverbsize", &s->reverbsize},
        {"reverbdamp", &s->reverbdamp},
        {"reverbreturn", &s->reverbreturn},
        {"delayfeedback", &s->delayfeedback},
        {"delayreturn", &s->delayreturn},
        {"duckdepth", &s->duckdepth},
        {"duckrelease", &s->duckrelease},
    };
    for (const floatkey& f : floats) {
        if (key == f.key)
            return parse_float(value, f.value) ? 1 : fail(p, "not a number: " + value);
    }
    // The two lists run in parallel: a new whole-number setting needs an entry at the same place
    // in both, and a higher loop count.
    int* ints[] = {&s->stepframes, &s->stepsperbar, &s->stepsperbeat, &s->delaysteps};
    const char* intkeys[] = {"stepframes", "stepsperbar", "stepsperbeat", "delaysteps"};
    for (int i = 0; i < 4; i++) {
        if (key == intkeys[i]) {
            // The value is stored before its sign is tested. That does no harm to the parse, since
            // a refused value ends it.
            if (!parse_int(value, ints[i]) || *ints[i] <= 0)
                return fail(p, "not a positive whole number: " + value);
            return 1;
        }
    }
    return fail(p, "unknown song setting: " + key);
}

// Settings whose value is one of a list of names, stored as its place in
// the list.
static const char* const kKindNames[] = {"synth", "kick", "snare", "hat", "clap", "tick", "shaker", nullptr};
// The order must follow the SG_WAVE constants: the place in this list goes into the same field
// that default_instrument sets to SG_WAVE_SAW.
static const char* const kWaveNames[] = {"saw", "square", "triangle", "sine", "noise", nullptr};
// In the order of the SG_FILTER constants, for the same reason.
static const char* const kFilterNames[] = {"lowpass", "bandpass", "highpass", nullptr};

// The pointer to member lets one constant table serve every instrument: it names the field, and
// the instrument is supplied when the value is stored.
struct choicekey {
    const char* key;
    const char* const* names;  // ends with null
    int sg_instrument::*value;
    const char* unknown;  // the fault's words before the value
};

// Another setting chosen by name needs only its list and a row here, as long as its field is an
// int.
static const choicekey kChoiceKeys[] = {
    {"kind", kKindNames, &sg_instrument::kind, "unknown instrument kind: "},
    {"wave", kWaveNames, &sg_instrument::wave, "unknown wave: "},
    {"filter", kFilterNames, &sg_instrument::filter, "unknown filter: "},
};

// The place of name in a null-ended list, or -1.
static int find_name(const char* const* names, const std::string& name)
{
    for (int i = 0; names[i] != nullptr; i++)
        if (name == names[i])
            return i;
    return -1;
}

// Tries the key as a choice of names, then as a whole number, and last as a float. Limits that
// depend on several settings are left to check_instrument, which runs when the block closes.
static int set_instrument_key(parser* p, sg_instrument* in, const std::string& key, const std::string& value)
{
    for (const choicekey& c : kChoiceKeys) {
        if (key != c.key)
            continue;
        int index = find_name(c.names, value);
        if (index < 0)
            return fail(p, c.unknown + value);
        in->*c.value = index;
        return 1;
    }
    // unison must be 1 to 8, while sidechain may be 0 or more.
    if (key == "unison" || key == "sidechain") {
        int v;
        if (!parse_int(value, &v) || v < 0 || (key == "unison" && (v < 1 || v > 8)))
            return fail(p, "bad " + key + ": " + value);
        (key == "unison" ? in->unison : in->sidechain) = v;
        return 1;
    }
    float v;
    // The value is read before the key is looked up, so an unknown key with a word for its value
    // is reported as a bad number.
    if (!parse_float(value, &v))
        return fail(p, "not a number: " + value);
    // Shared names: "attack", "decay", "noise" and "resonance" mean the same
    // thing to synths and drums, and set both.
    const floatkey floats[] = {
        {"attack", &in->amp.attack},
        {"attack", &in->drum.attack},
        {"resonance", &in->resonance},
        {"resonance", &in->drum.resonance},
        {"decay", &in->amp.decay},
        {"decay", &in->drum.decay},
        {"noise", &in->noise},
        {"noise", &in->drum.noise},
        {"detune", &in->detune},
        {"spread", &in->spread},
        {"pw", &in->pulsewidth},
        {"sub", &in->sub},
        {"sustain", &in->amp.sustain},
        {"release", &in->amp.release},
        {"cutoff", &in->cutoff},
        {"fenv", &in->fenv},
        {"fattack", &in->fenvshape.attack},
        {"fdecay", &in->fenvshape.decay},
        {"fsustain", &in->fenvshape.sustain},
        {"frelease", &in->fenvshape.release},
        {"keytrack", &in->keytrack},
        {"vibrato", &in->vibrato},
        {"vibratorate", &in->vibratorate},
        {"octave", &in->octave},
        {"freq", &in->drum.freq},
        {"freqend", &in->drum.freq_end},
        {"sweep", &in->drum.sweep},
        {"drive", &in->drum.drive},
        {"metal", &in->drum.metal},
        {"body", &in->drum.body},
        {"bodydecay", &in->drum.bodydecay},
        {"jitter", &in->drum.jitter},
        {"glide", &in->drum.glide},
        {"ring", &in->drum.ring},
        {"grains", &in->drum.grains},
        {"length", &in->length},
        {"gain", &in->gain},
        {"pan", &in->pan},
        {"reverb", &in->reverb},
        {"delay", &in->delay},
        {"duck", &in->duck},
    };
    bool known = false;
    // The loop must run on after a match, because a shared name has two rows. "decay 0.4" sets
    // both amp.decay and drum.decay; stopping at the first would leave the drum at its default.
    for (const floatkey& f : floats) {
        if (key == f.key) {
            *f.value = v;
            known = true;
        }
    }
    return known ? 1 : fail(p, "unknown instrument setting: " + key);
}

// Parses one melodic step token (without its "*N").
static int parse_note_step(parser* p, const std::string& token, sg_step* st)
{
    *st = sg_step();
    // A rest is the cleared step, type 0 without notes.
    if (token == ".")
        return 1;
    // Type 2 carries no notes and no velocity of its own.
    if (token == "-") {
        st->type = 2;
        return 1;
    }
    std::string notes = token;
    st->velocity = 0.8f;
    size_t colon = token.find(':');
    if (colon != std::string::npos) {
        // The velocity is given in tenths after a colon and holds for the whole chord: "c4+e4:7"
        // gives both notes 0.7. Without a colon it is 0.8.
        int tenths;
        if (!parse_int(token.substr(colon + 1), &tenths) || tenths < 1 || tenths > 10)
            return fail(p, "bad velocity in " + token);
        st->velocity = tenths / 10.0f;
        notes = token.substr(0, colon);
    }
    size_t start = 0;
    // The test is <= so that an empty piece after a last "+" is still looked at and refused as no
    // note. For "c4+e4", 5 characters long, start goes 0, 3, 6 and the loop ends.
    while (start <= notes.size()) {
        size_t plus = notes.find('+', start);
        if (plus == std::string::npos)
            plus = notes.size();
        int n = sg_note_parse(notes.substr(start, plus - start).c_str());
        if (n < 0)
            return fail(p, "not a note: " + token);
        // Tested before the store, since notes has room for SG_MAXCHORD entries.
        if (st->numnotes == SG_MAXCHORD)
            return fail(p, "too many notes in one chord: " + token);
        st->notes[st->numnotes++] = n;
        start = plus + 1;
    }
    st->type = 1;
    return 1;
}

// Adds one line's steps to the pattern opened last. A pattern may run over several lines; the
// total is compared with its bars only in finish_block.
static int add_pattern_steps(parser* p, const std::vector<std::string>& words)
{
    sg_pattern& pat = p->song->patterns.back();
    for (const std::string& w : words) {
        if (pat.drums) {
            // In a drum pattern each character is a step, so spaces are only for the eye: "x..."
            // and "x . . ." both give four steps.
            for (char c : w) {
                sg_step st = sg_step();
                switch (c) {
                case 'X': st.type = 1, st.velocity = 1.0f, st.ratchet = 1; break;
                case 'x': st.type = 1, st.velocity = 0.75f, st.ratchet = 1; break;
                case 'o': st.type = 1, st.velocity = 0.5f, st.ratchet = 1; break;
                // The only drum step with a ratchet of 2, and it still takes up a single step of
                // the bar.
                case 'r': st.type = 1, st.velocity = 0.6f, st.ratchet = 2; break;
                case '.': break;
                default: return fail(p, std::string("not a drum step: ") + c);
                }
                pat.steps.push_back(st);
            }
            continue;
        }
        std::string token = w;
        int repeat = 1;
        // The repeat is cut off before the note is parsed, so it comes last in a token: "c4:8*2"
        // is two steps of c4 at velocity 0.8. Each copy is a full step of the same type, so a
        // repeated note is stored as two notes, not as a longer one.
        size_t star = w.find('*');
        if (star != std::string::npos) {
            if (!parse_int(w.substr(star + 1), &repeat) || repeat < 1)
                return fail(p, "bad repeat in " + w);
            token = w.substr(0, star);
        }
        sg_step st;
        if (!parse_note_step(p, token, &st))
            return 0;
        for (int i = 0; i < repeat; i++)
            pat.steps.push_back(st);
    }
    return 1;
}

// Closes the open pattern: its steps must fill its bars exactly.
// Settings the voices divide by or count down from: a drum's decay (and a
// kick's sweep) must be above zero, no time, rate or amount may be negative.
static int check_instrument(parser* p, const sg_instrument* in)
{
    // Both the synth's and the drum's times are tested whatever the kind is, since both sets are
    // always filled in.
    const struct {
        const char* name;
        float value;
    } times[] = {
        {"attack", in->amp.attack},
        {"decay", in->amp.decay},
        {"release", in->amp.release},
        {"fattack", in->fenvshape.attack},
        {"fdecay", in->fenvshape.decay},
        {"frelease", in->fenvshape.release},
        {"length", in->length},
        {"sweep", in->drum.sweep},
        {"bodydecay", in->drum.bodydecay},
        {"grains", in->drum.grains},
        {"jitter", in->drum.jitter},
        {"glide", in->drum.glide},
    };
    for (const auto& t : times) {
        // Zero passes here. Where zero is not allowed either, a separate test follows.
        if (t.value < 0.0f)
            return fail(p, "instrument " + in->name + ": " + t.name + " is negative");
    }
    // A synth may have a decay of 0. As "decay" sets both fields, the test has to look at the kind
    // first.
    if (in->kind != SG_KIND_SYNTH && in->drum.decay <= 0.0f)
        return fail(p, "instrument " + in->name + ": a drum needs a decay above 0");
    // Detuned or bent by half, a partial is near zero or its octave: no
    // longer the instrument.
    if (in->drum.jitter >= 0.5f || in->drum.glide >= 0.5f)
        return fail(p, "instrument " + in->name + ": jitter and glide must stay below 0.5");
    if (in->kind == SG_KIND_KICK && in->drum.sweep <= 0.0f)
        return fail(p, "instrument " + in->name + ": a kick needs a sweep above 0");
    return 1;
}

// Checks and closes the open block. Each directive that opens a block calls it first, as do
// include and the end of a file; play and auto do not, because they belong to the section that is
// open. Instruments are checked here and not setting by setting, since the kind may come after the
// values it restricts.
static int finish_block(parser* p)
{
    if (p->block == BLOCK_INSTRUMENT && !check_instrument(p, &p->song->instruments.back()))
        return 0;
    if (p->block == BLOCK_PATTERN) {
        const sg_pattern& pat = p->song->patterns.back();
        // Uses the bar length in force when the pattern closes, so stepsperbar has to be set
        // before the patterns that rely on it. With the default 16 steps, a pattern of 2 bars
        // needs 32.
        size_t want = (size_t)pat.bars * (size_t)p->song->stepsperbar;
        if (pat.steps.size() != want)
            return fail(p, "pattern " + pat.name + " has " + std::to_string(pat.steps.size()) +
                               " steps, its bars need " + std::to_string(want));
    }
    p->block = BLOCK_NONE;
    return 1;
}

// Reads one word of a play line: a pattern name, an optional transposition and an optional repeat.
// "bass+12*2" adds two references to bass, each with a transpose of 12.
static int parse_ref(parser* p, const std::string& word, std::vector<sg_patternref>* refs)
{
    std::string name = word;
    int repeat = 1;
    size_t star = name.find('*');
    if (star != std::string::npos) {
        if (!parse_int(name.substr(star + 1), &repeat) || repeat < 1)
            return fail(p, "bad repeat in " + word);
        name = name.substr(0, star);
    }
    // Pattern -1 stands for no pattern. "_" keeps it, so "_*4" adds four empty references.
    sg_patternref ref = {-1, 0};
    if (name != "_") {
        // The name ends at the first sign, and the sign stays with the number so that parse_int
        // reads it.
        size_t sign = name.find_first_of("+-");
        if (sign != std::string::npos) {
            if (!parse_int(name.substr(sign), &ref.transpose))
                return fail(p, "bad transposition in " + word);
            name = name.substr(0, sign);
        }
        ref.pattern = find_pattern(p->song, name);
        if (ref.pattern < 0)
            return fail(p, "unknown pattern: " + name);
    }
    for (int i = 0; i < repeat; i++)
        refs->push_back(ref);
    return 1;
}

// Declared ahead because an include makes parse_file and parse_text call each other.
static int parse_text(parser* p, const std::string& text, const std::string& dir);

// Parses an included file with a parser of its own. A file that cannot be read, or is nested too
// deep, is reported at the include line of the including file.
static int parse_file(parser* p, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(p, "cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string dir = ".";
    size_t slash = path.rfind('/');
    // A file directly under the root leaves an empty folder here. Joined with "/" and a name, that
    // still gives a correct path.
    if (slash != std::string::npos)
        dir = path.substr(0, slash);
    // The copy keeps the pointers to the song and the error, so results and faults land in the
    // same place. File, line, block and depth are its own, and the including file goes on counting
    // where it was.
    parser sub = *p;
    sub.file = path;
    sub.line = 0;
    sub.block = BLOCK_NONE;
    sub.depth = p->depth + 1;
    // The score has depth 0, so eight levels of include are allowed and the ninth is refused.
    // Without this, a file that includes itself would recurse until the stack ran out.
    if (sub.depth > kMaxIncludeDepth)
        return fail(p, "includes nested too deep at " + path);
    return parse_text(&sub, ss.str(), dir);
}

// ---------------------------------------------------------------- directives
//
// A line that starts with a directive's name is that directive, with its
// words (the name first) and the folder of the file it is in; any other line
// belongs to the open block.

typedef std::vector<std::string> wordlist;

static int directive_include(parser* p, const wordlist& w, const std::string& dir)
{
    if (w.size() != 2)
        return fail(p, "include takes one file name");
    // The open block must be closed first: the included file may add patterns or instruments, and
    // "the open one" is found as the last in its list. After the include no block is open, so
    // further settings need a new directive.
    if (!finish_block(p))
        return 0;
    // A relative name is taken from the folder of the file that holds the include, not from the
    // working directory.
    return parse_file(p, w[1][0] == '/' ? w[1] : dir + "/" + w[1]);
}

// Only opens the block and resets nothing, so a second song block changes just the settings it
// names.
static int directive_song(parser* p, const wordlist&, const std::string&)
{
    if (!finish_block(p))
        return 0;
    p->block = BLOCK_SONG;
    return 1;
}

static int directive_instrument(parser* p, const wordlist& w, const std::string&)
{
    if (!finish_block(p))
        return 0;
    if (w.size() != 2)
        return fail(p, "instrument takes one name");
    // Plays and automations find instruments by name, so a second one of the same name could never
    // be reached.
    if (find_instrument(p->song, w[1]) >= 0)
        return fail(p, "instrument defined twice: " + w[1]);
    sg_instrument in;
    default_instrument(&in, w[1]);
    p->song->instruments.push_back(in);
    p->block = BLOCK_INSTRUMENT;
    return 1;
}

// Opens a pattern with no steps yet; the lines that follow add them through add_pattern_steps.
static int directive_pattern(parser* p, const wordlist& w, const std::string&)
{
    if (!finish_block(p))
        return 0;
    sg_pattern pat;
    pat.name = w.size() > 1 ? w[1] : "";
    pat.drums = w.size() == 4 && w[3] == "drums";
    // The size test comes first so that w[2] is read only when it exists. parse_int also fills in
    // pat.bars on the way.
    if (w.size() < 3 || (w.size() == 4 && !pat.drums) || w.size() > 4 || !parse_int(w[2], &pat.bars) ||
        pat.bars < 1)
        return fail(p, "pattern takes a name, a number of bars and optionally \"drums\"");
    if (find_pattern(p->song, pat.name) >= 0)
        return fail(p, "pattern defined twice: " + pat.name);
    p->song->patterns.push_back(pat);
    p->block = BLOCK_PATTERN;
    return 1;
}

// Sections follow each other in the order they are read, across includes as well, because each
// starts where the total so far ends.
static int directive_section(parser* p, const wordlist& w, const std::string&)
{
    if (!finish_block(p))
        return 0;
    sg_song* s = p->song;
    sg_section sec;
    sec.name = w.size() > 1 ? w[1] : "";
    // -1 when the line names no scene.
    sec.scene = -1;
    bool ok = w.size() >= 3 && parse_int(w[2], &sec.bars) && sec.bars > 0;
    if (ok && w.size() == 5)
        ok = w[3] == "scene" && parse_int(w[4], &sec.scene);
    else if (w.size() != 3)
        ok = false;
    if (!ok)
        return fail(p, "section takes a name, a number of bars and optionally \"scene N\"");
    // A section of 8 bars followed by one of 4 gives start bars 0 and 8 and a total of 12.
    sec.startbar = s->totalbars;
    s->totalbars += sec.bars;
    s->sections.push_back(sec);
    p->block = BLOCK_SECTION;
    return 1;
}

// The instrument that a line inside a section names in its second word:
// its index, or -1 with the fault reported.
static int section_instrument(parser* p, const wordlist& w)
{
    if (p->block != BLOCK_SECTION) {
        fail(p, w[0] + " outside a section");
        return -1;
    }
    // The instrument must already be defined at this line. Its index is what gets stored, not its
    // name.
    int inst = w.size() > 1 ? find_instrument(p->song, w[1]) : -1;
    if (inst < 0)
        fail(p, "unknown instrument: " + (w.size() > 1 ? w[1] : std::string("(none)")));
    return inst;
}

// Adds one instrument's row of patterns to the open section. The section stays open, so several
// play lines can follow each other.
static int directive_play(parser* p, const wordlist& w, const std::string&)
{
    int inst = section_instrument(p, w);
    if (inst < 0)
        return 0;
    sg_play play;
    play.instrument = inst;
    for (size_t i = 2; i < w.size(); i++)
        if (!parse_ref(p, w[i], &play.refs))
            return 0;
    if (play.refs.empty())
        return fail(p, "play names no pattern");
    p->song->sections.back().plays.push_back(play);
    return 1;
}

// Adds a change of one parameter from one value to another, over the whole section or over the
// bars given. Bars on the line count from the start of the section, but are stored counted from
// the start of the song.
static int directive_auto(parser* p, const wordlist& w, const std::string&)
{
    int inst = section_instrument(p, w);
    if (inst < 0)
        return 0;
    const sg_section& sec = p->song->sections.back();
    // The place in this list becomes a.param, so the order must match the parameter numbers used
    // with SG_NUMPARAMS, and there must be that many names.
    const char* params[] = {"gain", "cutoff", "reverb", "delay"};
    sg_automation a = sg_automation();
    a.instrument = inst;
    a.param = -1;
    for (int k = 0; k < SG_NUMPARAMS; k++)
        if (w.size() > 2 && w[2] == params[k])
            a.param = k;
    // Without bars on the line, the change covers the whole section.
    int b0 = 0, b1 = sec.bars;
    bool ok = a.param >= 0 && (w.size() == 5 || w.size() == 7) && parse_float(w[3], &a.from) &&
              parse_float(w[4], &a.to);
    // The end bar is exclusive, so it may equal the section's length and must be above the start.
    if (ok && w.size() == 7)
        ok = parse_int(w[5], &b0) && parse_int(w[6], &b1) && b0 >= 0 && b1 > b0 && b1 <= sec.bars;
    if (!ok)
        return fail(p, "auto takes an instrument, gain|cutoff|reverb|delay, two values and optionally "
                       "two bars of the section");
    // In a section of 4 bars starting at bar 8, "auto lead gain 0 1 1 3" gives bar0 9, bar1 11 and
    // holdbar 12, the end of the section.
    a.bar0 = sec.startbar + b0;
    a.bar1 = sec.startbar + b1;
    a.holdbar = sec.startbar + sec.bars;
    p->song->automations.push_back(a);
    return 1;
}

// All handlers share one signature so that the table can hold them; those without a use for the
// words or the folder leave the parameter unnamed.
struct s_directive {
    const char* name;
    int (*run)(parser* p, const wordlist& w, const std::string& dir);
};

// These names win over the open block: a setting with the same name as a directive could not stand
// first on a line.
static const s_directive kDirectives[] = {
    {"include", directive_include}, {"song", directive_song},       {"instrument", directive_instrument},
    {"pattern", directive_pattern}, {"section", directive_section}, {"play", directive_play},
    {"auto", directive_auto},
};

// A line of the open block: a pattern's steps, or pairs of setting and
// value of the song or an instrument.
static int parse_block_line(parser* p, const wordlist& w)
{
    switch (p->block) {
    case BLOCK_PATTERN: return add_pattern_steps(p, w);
    case BLOCK_SONG:
    case BLOCK_INSTRUMENT:
        // Several pairs may share a line, as in "cutoff 900 gain 0.4". The even count also makes
        // w[i + 1] exist in the loop below.
        if (w.size() % 2 != 0)
            return fail(p, "settings come in pairs of name and value");
        for (size_t i = 0; i < w.size(); i += 2) {
            int ok = p->block == BLOCK_SONG
                         ? set_song_key(p, w[i], w[i + 1])
                         : set_instrument_key(p, &p->song->instruments.back(), w[i], w[i + 1]);
            if (!ok)
                return 0;
        }
        return 1;
    // Reached when no block is open, and inside a section, which takes only play and auto.
    default: return fail(p, "unexpected line starting with " + w[0]);
    }
}

// Expects at least one word; parse_text skips empty lines before calling it.
static int parse_line(parser* p, const wordlist& w, const std::string& dir)
{
    for (const s_directive& d : kDirectives) {
        if (w[0] == d.name)
            return d.run(p, w, dir);
    }
    return parse_block_line(p, w);
}

// Runs a whole file through parse_line and stops at the first fault, returning 0.
static int parse_text(parser* p, const std::string& text, const std::string& dir)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so that faults name the true line.
        p->line++;
        std::vector<std::string> words = split_words(line);
        if (words.empty())
            continue;
        if (!parse_line(p, words, dir))
            return 0;
    }
    // No directive follows the last block, so it is closed and checked here.
    return finish_block(p);
}

// Clears the lists and totalbars as well, so a song object used before starts out empty.
static void default_song(sg_song* s)
{
    *s = sg_song();
    // One step is one unit of the show's timing script: 6016 frames.
    s->stepframes = 6016;
    s->stepsperbar = 16;
    s->stepsperbeat = 4;
    s->tailseconds = 2.0f;
    s->mastergain = 1.0f;
    s->ceiling = -1.5f;
    s->reverbsize = 0.84f;
    s->reverbdamp = 0.3f;
    s->reverbreturn = 1.0f;
    s->delaysteps = 3;
    s->delayfeedback = 0.4f;
    s->delayreturn = 1.0f;
    s->duckdepth = 1.0f;
    s->duckrelease = 0.2f;
}

// ---------------------------------------------------------------- public functions

int sg_note_parse(const char* text)
{
    static const int kOffsets[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    char c = text[0];
    if (c < 'a' || c > 'g')
        return -1;
    int note = kOffsets[c - 'a'];
    const char* t = text + 1;
    if (*t == '#') {
        note++;
        t++;
    } else if (*t == 'b' && t[1] != '\0') {
        note--;
        t++;
    }
    // Exactly one digit must end the text, so "c10" is refused.
    if (*t < '0' || *t > '9' || t[1] != '\0')
        return -1;
    // C4 = 60: octave numbers as on a keyboard.
    return note + 12 * (*t - '0' + 1);
}

int sg_score_parse(const std::string& text, const std::string& filename, const std::string& dir,
                   sg_song* song, std::string* error)
{
    // On a fault the song keeps whatever was read up to that point, so it is of use only when 1 is
    // returned.
    default_song(song);
    if (error)
        error->clear();
    parser p = {song, filename, 0, BLOCK_NONE, error, 0};
    if (!parse_text(&p, text, dir))
        return 0;
    // Tested only after all includes are read, since the sections may come from them.
    if (song->sections.empty())
        return fail(&p, "the score has no section");
    return 1;
}

// Reads the file into memory and parses it with its own folder as the base for includes. Returns
// 1, or 0 with the reason in *error if error is given.
int sg_score_load(const char* path, sg_song* song, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = std::string(path) + ": cannot read";
        return 0;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string p = path;
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : p.substr(0, slash);
    return sg_score_parse(ss.str(), p, dir, song, error);
}

long long sg_bar_frames(const sg_song* song)
{
    // Widened before multiplying: each factor may be as large as 1000000, and their product would
    // not fit an int. The defaults give 6016 * 16 = 96256 frames.
    return (long long)song->stepframes * song->stepsperbar;
}

long long sg_song_frames(const sg_song* song)
{
    // The tail comes on top of the bars, with any part of a frame dropped. Four bars at the
    // defaults are 385024 frames before the tail.
    return sg_bar_frames(song) * song->totalbars + (long long)(song->tailseconds * SG_RATE);
}
