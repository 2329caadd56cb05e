/* The audio engine's call interface: streams from the network and from files, their tags,
   the download callback, syncs and error codes. Plain C so that any module can use it.
   Handles are 32-bit; positions, lengths and file positions are 64-bit byte counts. A failing
   call returns 0 (all ones for a 64-bit value) and BASS_ErrorGetCode gives the reason for
   the calling thread. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int BOOL;
typedef DWORD HSTREAM;
typedef DWORD HCHANNEL;
typedef DWORD HSYNC;
typedef DWORD HPLUGIN;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

/* Error codes */
#define BASS_OK 0
#define BASS_ERROR_MEM 1
#define BASS_ERROR_FILEOPEN 2   /* can't open the file or connect to the server */
#define BASS_ERROR_DRIVER 3
#define BASS_ERROR_HANDLE 5
#define BASS_ERROR_FORMAT 6
#define BASS_ERROR_POSITION 7
#define BASS_ERROR_INIT 8
#define BASS_ERROR_START 9
#define BASS_ERROR_ALREADY 14
#define BASS_ERROR_ILLTYPE 19
#define BASS_ERROR_ILLPARAM 20
#define BASS_ERROR_DEVICE 23
#define BASS_ERROR_CREATE 33
#define BASS_ERROR_NOTAVAIL 37
#define BASS_ERROR_DECODE 38
#define BASS_ERROR_TIMEOUT 40
#define BASS_ERROR_FILEFORM 41
#define BASS_ERROR_VERSION 43
#define BASS_ERROR_CODEC 44
#define BASS_ERROR_ENDED 45
#define BASS_ERROR_UNKNOWN (-1)

/* Options of BASS_SetConfig / BASS_SetConfigPtr */
#define BASS_CONFIG_BUFFER 0          /* stream buffer length, ms (default 1024) */
#define BASS_CONFIG_GVOL_STREAM 5     /* global stream volume 0..10000 */
#define BASS_CONFIG_NET_TIMEOUT 11    /* connect and read time-out, ms (default 5000) */
#define BASS_CONFIG_NET_PREBUF 15     /* % of the buffer filled before playback starts (75) */
#define BASS_CONFIG_NET_AGENT 16      /* text: HTTP User-Agent */
#define BASS_CONFIG_NET_PROXY 17      /* text: "[user:pass@]server:port", null for none */
#define BASS_CONFIG_NET_PLAYLIST 21   /* 1: resolve .pls/.m3u replies to their first stream */
/* Engine options of our own */
#define BASS_CONFIG_ORVA_OUTPUT 0x10000 /* 0: the sound device, 1: the null output (set before BASS_Init) */

/* Init flags and devices */
#define BASS_DEVICE_DEFAULT (-1)

/* Stream and sample flags */
#define BASS_SAMPLE_FLOAT 0x100
#define BASS_STREAM_AUTOFREE 0x40000
#define BASS_STREAM_STATUS 0x800000
#define BASS_UNICODE 0x80000000

/* Channel types */
#define BASS_CTYPE_SAMPLE 1
#define BASS_CTYPE_RECORD 2
#define BASS_CTYPE_STREAM 0x10000
#define BASS_CTYPE_STREAM_OGG 0x10002
#define BASS_CTYPE_STREAM_MP1 0x10003
#define BASS_CTYPE_STREAM_MP2 0x10004
#define BASS_CTYPE_STREAM_MP3 0x10005
#define BASS_CTYPE_STREAM_AIFF 0x10006
#define BASS_CTYPE_STREAM_CA 0x10007
#define BASS_CTYPE_STREAM_WMA 0x10300
#define BASS_CTYPE_STREAM_WMA_MP3 0x10301
#define BASS_CTYPE_STREAM_AAC 0x10b00
#define BASS_CTYPE_STREAM_WAV 0x40000
#define BASS_CTYPE_STREAM_WAV_PCM 0x50001
#define BASS_CTYPE_STREAM_WAV_FLOAT 0x50003

/* BASS_ChannelIsActive */
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_STALLED 2
#define BASS_ACTIVE_PAUSED 3

/* Tags: NUL-terminated texts ended by an empty one (META: one text) */
#define BASS_TAG_OGG 2
#define BASS_TAG_HTTP 3
#define BASS_TAG_ICY 4
#define BASS_TAG_META 5

/* Syncs */
#define BASS_SYNC_END 2
#define BASS_SYNC_META 4
#define BASS_SYNC_DOWNLOAD 7
#define BASS_SYNC_OGG_CHANGE 12
#define BASS_SYNC_MIXTIME 0x40000000 /* run at once on the engine thread that sees the event */

/* BASS_StreamGetFilePosition modes */
#define BASS_FILEPOS_CURRENT 0   /* bytes the decoder has read */
#define BASS_FILEPOS_DOWNLOAD 1  /* bytes received */
#define BASS_FILEPOS_END 2       /* file length, or the buffer size of a live stream */
#define BASS_FILEPOS_START 3
#define BASS_FILEPOS_CONNECTED 4 /* non-zero while connected */
#define BASS_FILEPOS_BUFFER 5    /* bytes held in the buffer */

/* BASS_ChannelGetPosition modes */
#define BASS_POS_BYTE 0

typedef struct {
  DWORD freq;
  DWORD chans;
  DWORD flags;
  DWORD ctype;
  DWORD origres; /* bits per sample of the source, 0 when unknown */
  HPLUGIN plugin;
  DWORD sample;
  const char* filename;
} BASS_CHANNELINFO;

/* buffer/length: audio bytes as received; length 0 with buffer set carries the reply
   headers (BASS_STREAM_STATUS); null and 0 end the download. */
typedef void DOWNLOADPROC(const void* buffer, DWORD length, void* user);
typedef void SYNCPROC(HSYNC handle, DWORD channel, DWORD data, void* user);

BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* win, const void* clsid);
BOOL BASS_Free(void);
BOOL BASS_SetDevice(DWORD device);
int BASS_ErrorGetCode(void);
BOOL BASS_SetConfig(DWORD option, DWORD value);
DWORD BASS_GetConfig(DWORD option);
BOOL BASS_SetConfigPtr(DWORD option, const void* value);
HPLUGIN BASS_PluginLoad(const char* file, DWORD flags);
BOOL BASS_PluginFree(HPLUGIN handle);

HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc,
                             void* user);
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                              DWORD flags);
BOOL BASS_StreamFree(HSTREAM handle);
QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode);

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelStop(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);
BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
const char* BASS_ChannelGetTags(DWORD handle, DWORD tags);
HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user);
BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);

/* Starts what takes long in the engine's start, loading FFmpeg (else the first stream's open
   does) and checking the sound device (else BASS_Init does), on threads of their own, so that
   a program does other start-up work meanwhile; BASS_Init then takes the device's answer. */
void ORVA_PrepareInit(void);
/* Only the device check of ORVA_PrepareInit; the first stream's open begins loading FFmpeg,
   once its request is sent, and a file's open loads it. For a program
   that starts threads of its own meanwhile: while FFmpeg's hundred-odd libraries are mapped,
   the dynamic loader lets no thread of the process start. */
void ORVA_PrepareDevice(void);

/* What the null output has consumed of a channel: bytes and the largest sample magnitude
   (0..1). For tests and benchmarks; FALSE when the channel does not play to it. */
BOOL ORVA_NullOutputStats(DWORD handle, QWORD* bytes, float* peak);

/* Hands every block the output takes from a channel to proc, on the output's thread: the
   samples after the volume, how many bytes the channel gave and how many the output asked
   for (the rest it plays as silence). For tests and benchmarks; a null proc removes it. */
typedef void ORVA_TAPPROC(const void* pcm, DWORD got, DWORD wanted, void* user);
BOOL ORVA_ChannelSetTap(DWORD handle, ORVA_TAPPROC* proc, void* user);

#ifdef __cplusplus
}
#endif
