// Command line of teskmfd.
