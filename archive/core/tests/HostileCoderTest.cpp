int dummy_HostileCoderTest;
