// A shared library in the plug-in folder that is no plug-in.
__attribute__((visibility("default"))) int someOtherFunction(void) { return 1; }
