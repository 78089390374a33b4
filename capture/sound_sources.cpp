/*
 * Asks the sound server for its sources over a short-lived libpulse connection, running the
 * library's main loop by hand on the calling thread, so the call blocks until both replies are in
 * or the connection fails. The list and the default source's name come in separate replies, so the
 * default is marked only after both have arrived. The message for an unlisted name shows the
 * sources through the same writer as the printed listing.
 */
#include "sound_sources.h"

#include "application_identity.h"

#include <pulse/mainloop.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <sstream>

namespace {

// Drops the caller's reference at once; the request itself goes on and its callback still runs,
// since the context holds a reference of its own.
void unrefOperation(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

bool listSoundSources(std::vector<SoundSource> &sources)
{
    sources.clear();
    pa_mainloop *mainloop = pa_mainloop_new();
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, DesktopEntryId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, DesktopEntryId);
    pa_context *context =
        pa_context_new_with_proplist(pa_mainloop_get_api(mainloop), ApplicationTitle, properties);
    // The context has taken its own copy of the properties.
    pa_proplist_free(properties);

    struct Listing {
        std::vector<SoundSource> *sources;
        std::string defaultName;
        int pending = 0;
    } listing{&sources, {}, 0};

    bool answered = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
        pa_context_state_t state;
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            pa_mainloop_iterate(mainloop, 1, nullptr);
        if (state == PA_CONTEXT_READY) {
            // One for each request below, set before either can be answered: the server info takes
            // one off, the end of the source list the other.
            listing.pending = 2;
            unrefOperation(pa_context_get_server_info(
                context,
                [](pa_context *, const pa_server_info *info, void *data) {
                    auto *l = static_cast<Listing *>(data);
                    if (info && info->default_source_name)
                        l->defaultName = info->default_source_name;
                    --l->pending;
                },
                &listing));
            unrefOperation(pa_context_get_source_info_list(
                context,
                [](pa_context *, const pa_source_info *info, int eol, void *data) {
                    auto *l = static_cast<Listing *>(data);
                    // Called once per source with eol 0, then a last time without a source: eol is
                    // positive at the end of the list and negative on an error, and both finish
                    // the request.
                    if (eol != 0)
                        --l->pending;
                    else if (info)
                        l->sources->push_back({info->name ? info->name : "",
                                               info->description ? info->description : "", false});
                },
                &listing));
            // Losing the connection ends the wait with replies still pending; that counts as no
            // answer, and sources already received are dropped below.
            while (listing.pending > 0 && pa_context_get_state(context) == PA_CONTEXT_READY)
                pa_mainloop_iterate(mainloop, 1, nullptr);
            answered = listing.pending == 0;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    // Goes after the context, which works through this loop's API.
    pa_mainloop_free(mainloop);
    if (!answered) {
        sources.clear();
        return false;
    }
    for (SoundSource &source : sources)
        source.isDefault = source.name == listing.defaultName;
    return true;
}

bool printSoundSources(std::ostream &out)
{
    std::vector<SoundSource> sources;
    if (!listSoundSources(sources))
        return false;
    writeSoundSources(out, sources);
    return true;
}

void writeSoundSources(std::ostream &out, const std::vector<SoundSource> &sources)
{
    for (const SoundSource &source : sources)
        out << (source.isDefault ? "* " : "  ") << source.name << '\t' << source.description << '\n';
}

std::string unknownSourceMessage(std::string_view name, const std::vector<SoundSource> &sources)
{
    if (std::ranges::any_of(sources, [name](const SoundSource &source) { return source.name == name; }))
        return {};
    std::ostringstream message;
    message << "There is no sound source '" << name << "'";
    if (sources.empty()) {
        message << ", and the sound server lists none.\n";
    } else {
        message << ". The sound server's sources (* the default one):\n";
        writeSoundSources(message, sources);
    }
    return message.str();
}
