int dummy_CoderTest;
