/* A module with a copy of the kelm library of its own, as the monitor library
 * carries one: the tests load it beside the program's copy and take the
 * process-wide limits through it. Only the other_copy_* functions are
 * exported (other_copy.map), so the copy's own functions stay private. */

#include "link/kelmc_internal.h"

static kelmc_instance_t* instance(void)
{
    static kelmc_instance_t* inst = NULL;
    if (!inst) {
        kelmc_params_t params = {.client_only = 1};
        inst = kelmc_create(&params, NULL, NULL, NULL);
    }
    return inst;
}

int other_copy_hold_connects(int count)
{
    for (int i = 0; i < count; ++i)
        if (kelmc_lock_connect_mutex(instance()) != 0)
            return -1;
    return 0;
}

void other_copy_release_connects(int count)
{
    for (int i = 0; i < count; ++i)
        kelmc_unlock_connect_mutex();
}

static kelmc_opening_t opening = {-1};

int other_copy_lock_destination(uint32_t address, int port)
{
    return kelmc_lock_destination(instance(), &opening, address, port);
}

void other_copy_unlock_destination(void)
{
    kelmc_unlock_destination(&opening);
}

void other_copy_end(void)
{
    kelmc_term(instance());
}
