/* The floor of any video path built on libvlc 3's video callbacks.
 *
 * Plays a file through libvlc with planar I420 video callbacks that drop every
 * picture: libvlc decodes and copies each picture into the buffer the callbacks
 * hand out, and nothing else happens to it (no conversion, nothing on screen).
 * The buffer is answered at the picture's visible size, as the player answers
 * it, and the libvlc options are the player's, so what this costs is what the
 * player cannot avoid. Exits 0 at the end of the media, 1 when it cannot play.
 *
 * Usage: callbackfloor FILE
 */

#include <vlc/vlc.h>

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kBuffers = 3 };

static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t ended = PTHREAD_COND_INITIALIZER;
static int done = 0;
static int failed = 0;

static libvlc_media_player_t* player;
static uint8_t* buffers[kBuffers];
static size_t planeOffset[3];
static unsigned next;
static unsigned long pictures;

static unsigned alignUp(unsigned n, unsigned a) {
    return (n + a - 1) / a * a;
}

static unsigned onFormat(void** opaque, char* chroma, unsigned* width, unsigned* height,
                         unsigned* pitches, unsigned* lines) {
    (void)opaque;
    unsigned w = 0, h = 0;
    if (libvlc_video_get_size(player, 0, &w, &h) == 0 && w > 0 && h > 0 && w <= *width &&
        h <= *height) {
        *width = w;
        *height = h;
    }
    memcpy(chroma, "I420", 4);
    pitches[0] = alignUp(*width, 64);
    pitches[1] = pitches[2] = alignUp((*width + 1) / 2, 32);
    lines[0] = *height;
    lines[1] = lines[2] = (*height + 1) / 2;
    size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        planeOffset[i] = offset;
        offset += alignUp(pitches[i] * lines[i], 64);
    }
    for (int i = 0; i < kBuffers; ++i) {
        free(buffers[i]);
        buffers[i] = aligned_alloc(64, offset);
        if (buffers[i] == NULL)
            return 0;
    }
    return kBuffers;
}

static void onCleanup(void* opaque) {
    (void)opaque;
}

static void* onLock(void* opaque, void** planes) {
    (void)opaque;
    uint8_t* buffer = buffers[next++ % kBuffers];
    for (int i = 0; i < 3; ++i)
        planes[i] = buffer + planeOffset[i];
    return buffer;
}

static void onUnlock(void* opaque, void* picture, void* const* planes) {
    (void)opaque;
    (void)picture;
    (void)planes;
}

static void onDisplay(void* opaque, void* picture) {
    (void)opaque;
    (void)picture;
    ++pictures;
}

static void onEvent(const libvlc_event_t* event, void* opaque) {
    (void)opaque;
    pthread_mutex_lock(&mutex);
    done = 1;
    failed = event->type == libvlc_MediaPlayerEncounteredError;
    pthread_cond_signal(&ended);
    pthread_mutex_unlock(&mutex);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: callbackfloor FILE\n");
        return 2;
    }
    /* The player's own options (engine/engine_setup.cpp) that bear on playback. */
    const char* const args[] = {"--no-video-title-show", "--quiet", "--no-snapshot-preview",
                                "--avcodec-hw=any", "--file-caching=1500"};
    libvlc_instance_t* vlc = libvlc_new(sizeof args / sizeof args[0], args);
    if (vlc == NULL) {
        fprintf(stderr, "callbackfloor: libvlc_new failed\n");
        return 1;
    }
    libvlc_media_t* media = libvlc_media_new_path(vlc, argv[1]);
    if (media == NULL)
        return 1;
    player = libvlc_media_player_new_from_media(media);
    libvlc_media_release(media);
    libvlc_video_set_callbacks(player, onLock, onUnlock, onDisplay, NULL);
    libvlc_video_set_format_callbacks(player, onFormat, onCleanup);
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
    libvlc_event_attach(events, libvlc_MediaPlayerEndReached, onEvent, NULL);
    libvlc_event_attach(events, libvlc_MediaPlayerEncounteredError, onEvent, NULL);
    if (libvlc_media_player_play(player) != 0)
        return 1;
    pthread_mutex_lock(&mutex);
    while (!done)
        pthread_cond_wait(&ended, &mutex);
    pthread_mutex_unlock(&mutex);
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
    libvlc_release(vlc);
    for (int i = 0; i < kBuffers; ++i)
        free(buffers[i]);
    printf("pictures %lu\n", pictures);
    return failed;
}
