// placeholder until the host interface lands
