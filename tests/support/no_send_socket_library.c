/* A socket library with the connect calls but without send and recv. No headers:
   the signatures only need to exist by name. */
int socket(int d, int t, int p) { (void)d; (void)t; (void)p; return -1; }
int connect(int s, const void* a, unsigned l) { (void)s; (void)a; (void)l; return -1; }
unsigned short htons(unsigned short v) { return (unsigned short)((v << 8) | (v >> 8)); }
int getaddrinfo(const char* n, const char* s, const void* h, void** r) { (void)n; (void)s; (void)h; (void)r; return -2; }
void freeaddrinfo(void* a) { (void)a; }
int close(int s) { (void)s; return 0; }
