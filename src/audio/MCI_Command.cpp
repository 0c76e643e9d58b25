// The command-string layer: each open sound is a media session without video feeding a mixer
// source of its own, named by its alias.
#include "audio/MCI_Command.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "audio/Media_Audio_Stream.h"
#include "core/CommandLine_Switches.h"

namespace {

// Splits a command into words, finds the open sound by its lower-case alias and drives that
// sound's media session. The session's thread reports back through OnMediaEvent, so mode, repeat
// and ended are atomic. The map of sounds has no lock, so MCI_SendString and MCI_CloseAll must not
// run at the same time. Session times count 10000 units to the millisecond: 1500 ms is 15000000
// units.
constexpr int64_t kUnitsPerMillisecond = 10000;
// The answer buffer holds 255 characters and the terminator.
constexpr size_t kLongestAnswer = 255;

enum class Mode { Stopped, Playing, Paused };

// Owns its session and is also the session's sink, by raw pointer, so it must not move in memory
// while the session lives.
class MciSound final : public MediaSoundSink
{
public:
    // The session's thread feeds the sound and may restart the session until it has ended.
    ~MciSound() override
    {
        if (session)
            session->Shutdown();
    }

    void OnMediaEvent(MediaEvent event, int32_t) override
    {
        // Starts or pauses the mixer source to match the session; the switch below handles the end
        // and errors.
        FollowSession(event);
        switch (event) {
        case MediaEvent::EndOfPresentation:
            // A repeating sound restarts without touching mode or ended, so its status stays
            // "playing".
            if (repeat) {
                session->Start(0);
                break;
            }
            // Kept apart from mode so that Play can tell a finished sound, which restarts, from
            // one stopped by command, which does not go back to 0.
            ended = true;
            mode = Mode::Stopped;
            break;
        case MediaEvent::Error: mode = Mode::Stopped; break;
        default: break;
        }
    }
    void OnVideoFrame(const uint8_t*, int32_t) override {}
    std::unique_ptr<MediaSession> session;
    std::atomic<Mode> mode = Mode::Stopped;
    std::atomic<bool> repeat = false;
    std::atomic<bool> ended = false;
};

std::map<std::string, std::unique_ptr<MciSound>> s_sounds;

std::string Lower(std::string text)
{
    // Converts just A to Z, so bytes of non-ASCII names pass unchanged and the locale has no
    // influence.
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// Words split at spaces; a double-quoted stretch is one word without its quotes.
std::vector<std::string> Words(const char* command)
{
    std::vector<std::string> words;
    for (const char* p = command; *p != '\0';) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
            continue;
        }
        std::string word;
        // Quotes count at the start of a word: play "my song.mp3" repeat gives three words. A
        // missing closing quote takes the rest of the command.
        if (*p == '"') {
            for (++p; *p != '\0' && *p != '"'; ++p)
                word += *p;
            if (*p == '"')
                ++p;
        } else {
            for (; *p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n'; ++p)
                word += *p;
        }
        words.push_back(std::move(word));
    }
    return words;
}

// The word after the keyword, when the keyword is there.
std::optional<std::string> After(const std::vector<std::string>& words, const char* keyword)
{
    // Starts at 2 to skip the verb and the name, so a file called "alias" is not taken for the
    // keyword.
    for (size_t i = 2; i + 1 < words.size(); ++i)
        if (Lower(words[i]) == keyword)
            return words[i + 1];
    return std::nullopt;
}

bool Has(const std::vector<std::string>& words, const char* keyword)
{
    for (size_t i = 2; i < words.size(); ++i)
        if (Lower(words[i]) == keyword)
            return true;
    return false;
}

bool IsMidi(const std::string& path, const std::vector<std::string>& words)
{
    const std::optional<std::string> type = After(words, "type");
    if (type && Lower(*type) == "sequencer")
        return true;
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : Lower(path.substr(dot));
    return extension == ".mid" || extension == ".midi" || extension == ".rmi";
}

void Open(const std::vector<std::string>& words)
{
    const std::string& path = words[1];
    // Without an alias the path itself, in lower case, names the sound in later commands.
    const std::string alias = Lower(After(words, "alias").value_or(path));
    // An alias already in use keeps its present sound.
    if (s_sounds.count(alias) != 0 || IsMidi(path, words))
        return;
    auto pSound = std::make_unique<MciSound>();
    // Only a file: the "file:" prefix keeps a name from being read as another protocol.
    pSound->session = MediaSession::Open(("file:" + path).c_str(), MediaOpenOptions{false, true}, nullptr);
    if (!pSound->session)
        return;
    // With audio disabled the session still opens, so mode, position and length can be asked; its
    // samples are dropped.
    if (!g_AudioOff)
        pSound->sound = std::make_unique<MediaAudioStream>();
    pSound->session->SetSink(pSound.get());
    // Moving the pointer leaves the object where it is, so the sink set above stays valid.
    s_sounds[alias] = std::move(pSound);
}

void Play(MciSound& sound, const std::vector<std::string>& words)
{
    // Set anew by each play, so a play without the word ends an earlier repeat.
    sound.repeat = Has(words, "repeat");
    std::optional<int64_t> position;
    // Text that is no number reads as 0. The upper limit keeps the multiplication from
    // overflowing.
    if (const std::optional<std::string> from = After(words, "from"))
        position = std::clamp<int64_t>(std::atoll(from->c_str()), 0, INT64_MAX / kUnitsPerMillisecond) *
                   kUnitsPerMillisecond;
    else if (sound.ended)
        position = 0; // a sound that has played to its end plays again from its start
    // State is set before Start, so an end reported by the session's thread is not overwritten
    // afterwards.
    sound.ended = false;
    sound.mode = Mode::Playing;
    sound.session->Start(position);
}

std::string Status(const MciSound& sound, const std::string& item)
{
    if (item == "mode")
        return sound.mode == Mode::Playing ? "playing" : sound.mode == Mode::Paused ? "paused" : "stopped";
    if (item == "position")
        return std::to_string(sound.session->Time() / kUnitsPerMillisecond);
    if (item == "length")
        return std::to_string(sound.session->Info().duration / kUnitsPerMillisecond);
    return "";
}

std::string Answer(const std::vector<std::string>& words)
{
    if (words.size() < 2)
        return "";
    const std::string verb = Lower(words[0]);
    if (verb == "open") {
        Open(words);
        return "";
    }
    const std::string alias = Lower(words[1]);
    // Tested before the lookup, so "close all" closes everything even if a sound has the alias
    // "all".
    if (verb == "close" && alias == "all") {
        s_sounds.clear();
        return "";
    }
    const auto found = s_sounds.find(alias);
    if (found == s_sounds.end())
        return "";
    MciSound& sound = *found->second;
    if (verb == "play") {
        Play(sound, words);
    } else if (verb == "pause" || verb == "stop") {
        // Stop also just pauses the session; the two verbs differ in the mode reported.
        sound.mode = verb == "pause" ? Mode::Paused : Mode::Stopped;
        sound.session->Pause();
    } else if (verb == "resume") {
        sound.mode = Mode::Playing;
        sound.session->Start(std::nullopt);
    } else if (verb == "close") {
        // Destroys the sound and shuts its session down; the reference above is dangling from here
        // on.
        s_sounds.erase(found);
    } else if (verb == "status" && words.size() > 2) {
        return Status(sound, Lower(words[2]));
    }
    return "";
}

} // namespace

std::string MCI_SendString(const char* command)
{
    if (command == nullptr)
        return "";
    std::string answer = Answer(Words(command));
    // An answer of 300 characters is cut to its first 255.
    if (answer.size() > kLongestAnswer)
        answer.resize(kLongestAnswer);
    return answer;
}

void MCI_CloseAll()
{
    s_sounds.clear();
}
