/* Preloaded into sanitized runs of pallwick: a dlclose that unloads nothing.
 *
 * LeakSanitizer reports at exit, after the GL library has closed the Mesa driver. Blocks the
 * driver allocated then have only an address in an unmapped range, shown as <unknown module>,
 * and no suppression can name them. With every library kept mapped, the report names the
 * driver, and lsan.supp can suppress exactly the leaks that are not the program's own. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
