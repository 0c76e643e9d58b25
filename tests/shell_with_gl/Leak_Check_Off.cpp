// The system GL driver is unloaded before exit, and its own allocations then show as leaks of no
// module that no suppression can name; the GL tests therefore run without the leak check.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
